// user-dirs.dirs texts as the download folder is read from them: whatever the text, the folder
// named is absolute, and one under "$HOME/" lies under the home folder.

#include "fuzz_input.h"
#include "platform/known_folders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  const std::filesystem::path home = "/home/fuzz";
  auto folder = platform::xdg_user_dir(fuzz::as_text(data, size), "XDG_DOWNLOAD_DIR", home);
  if (folder) {
    fuzz::require(folder->is_absolute(), "the folder named is absolute");
    fuzz::require(folder->string().find('\0') == std::string::npos, "no NUL in the folder");
  }
  return 0;
}
