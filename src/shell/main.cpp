#include <cstdio>

// The window arrives with the page manager; until then the program only says so.
int main() {
  std::puts("ZK Simulator: the controller core is built; the window is not available yet.");
  return 0;
}
