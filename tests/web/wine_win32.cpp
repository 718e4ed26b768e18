// Wine's ntdll exports its version; Windows' does not.
#include <windows.h>

#include "backend_expectations.h"

namespace sl {

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace sl
