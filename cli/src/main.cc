/*
 * Prints one fixed line and ends with status 0.
 */
#include <cstdio>

int main() {
  std::puts("tavelkin 6.277");
  return 0;
}
