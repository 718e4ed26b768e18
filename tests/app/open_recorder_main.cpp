// Stands in for a browser in the hyperlink tests: writes the address it is
// given (its second argument) in UTF-8 to the file named by its first. Both
// are read from the UTF-16 command line, so that neither depends on the ANSI
// code page.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 2;
  const int size = WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, nullptr, 0, nullptr, nullptr);
  std::string address(static_cast<size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, address.data(), size, nullptr, nullptr);
  address.resize(address.size() - 1);
  FILE* file = _wfopen(argv[1], L"wb");
  if (file == nullptr) return 1;
  const bool written = std::fwrite(address.data(), 1, address.size(), file) == address.size();
  const bool closed = std::fclose(file) == 0;
  LocalFree(argv);
  return written && closed ? 0 : 1;
}
