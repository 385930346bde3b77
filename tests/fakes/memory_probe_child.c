/* A process with memory of a known kind, for the live memory-forensics tests: 64 KiB of random
 * bytes in a private mapping that can be read, written and run. It names itself after its first
 * argument, if any, prints the mapping's address in hexadecimal once all is set, and ends when
 * its standard input closes, so it never outlives the test that started it. */

#define _GNU_SOURCE
#include <stdio.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const size_t size = 65536;
  if (argc > 1 && prctl(PR_SET_NAME, argv[1], 0, 0, 0) != 0) return 2;
  unsigned char* memory = mmap(NULL, size, PROT_READ | PROT_WRITE | PROT_EXEC,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 3;
  for (size_t filled = 0; filled < size;) {
    ssize_t got = getrandom(memory + filled, size - filled, 0);
    if (got <= 0) return 4;
    filled += (size_t)got;
  }
  printf("%lx\n", (unsigned long)memory);
  fflush(stdout);
  char c;
  while (read(STDIN_FILENO, &c, 1) > 0) {
  }
  return 0;
}
