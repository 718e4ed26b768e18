// Stands in for a browser in the hyperlink tests: writes the address it is
// given (its second argument) to the file named by its first.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::ofstream(argv[1], std::ios::binary | std::ios::trunc) << argv[2];
  return 0;
}
