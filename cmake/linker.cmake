# Links through lld when the machine has it: every test binary, the program and the end-to-end
# server each link the whole program with the sanitizers and debug information, and GNU ld takes
# about three times as long over those (18 s against 5 s for one test binary).
option(HALVORIX_LLD "Link with lld when it is installed" ON)
find_program(HALVORIX_LLD_PROGRAM ld.lld)
if(HALVORIX_LLD AND HALVORIX_LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()
