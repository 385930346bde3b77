# Runs one fuzz target for a bounded number of inputs, from its corpus in the tree, with a fresh
# folder for the inputs it finds. -DFUZZER=... -DSCRATCH=... -DCORPUS=... -DOPTIONS=a;b;c
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${FUZZER} ${OPTIONS} ${SCRATCH} ${CORPUS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed: ${result}")
endif()
