#include "console.h"

int main() {
  run_console_loop();
  return 0;
}
