// The second program of the Windows tests:
//   hold PATH none|readwrite|attributes  opens PATH with that sharing (the
//       last: no access to the data, every kind of sharing), prints "held" or
//       "failed", and keeps it open until its standard input ends.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// Never outlives a stuck test.
DWORD WINAPI Watchdog(LPVOID) {
  Sleep(60000);
  ExitProcess(3);
}

int Hold(const char* path, const char* sharing) {
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD share = 0;
  if (std::strcmp(sharing, "readwrite") == 0) share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (std::strcmp(sharing, "attributes") == 0) {
    access = FILE_READ_ATTRIBUTES;
    share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
  HANDLE file = CreateFileA(path, access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  std::printf("%s\n", file == INVALID_HANDLE_VALUE ? "failed" : "held");
  std::fflush(stdout);
  if (file == INVALID_HANDLE_VALUE) return 1;
  char c = 0;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (HANDLE watchdog = CreateThread(nullptr, 0, &Watchdog, nullptr, 0, nullptr)) {
    CloseHandle(watchdog);
  }
  if (argc == 4 && std::strcmp(argv[1], "hold") == 0) return Hold(argv[2], argv[3]);
  return 2;
}
