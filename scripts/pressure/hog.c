/* Memory held at its limit: allocates the given MiB and touches every page
   every 20 ms, so that none of it is ever reclaimable and the group's limit
   falls on file pages alone. Built and run by scripts/pressure.sh. */
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  size_t size = (size_t)atol(argc > 1 ? argv[1] : "36") << 20;
  long page = sysconf(_SC_PAGESIZE);
  volatile char* memory = malloc(size);
  if (!memory) return 1;
  for (unsigned char round = 1;; ++round) {
    for (size_t i = 0; i < size; i += (size_t)page) memory[i] = (char)round;
    struct timespec wait = {0, 20 * 1000 * 1000};
    nanosleep(&wait, NULL);
  }
}
