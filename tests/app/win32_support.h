// Texts of Win32 windows for the Windows tests, in UTF-8; input as the
// keyboard and the mouse send it; the message pump the tests wait with; a
// class of the shell's registry for one test.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::test {

inline std::string Utf16To8(std::wstring_view wide) {
  std::string out(wide.size() * 3 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

inline std::wstring Utf8To16(std::string_view utf8) {
  std::wstring out(utf8.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    out.data(), static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

// The window's text (a caption, an edit box's content).
inline std::string TextOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return Utf16To8(text);
}

// Dispatches this thread's messages, as the program's loop does, until
// `done` holds or `limit` has passed.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// A barrier instead of a pause: SendInput queues its input on this thread
// before it returns, so once the queue holds nothing more, every key and
// click sent so far has been handled, with the characters and messages it
// posted. False when the queue is still busy after `limit`.
inline bool SettleInput(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return PumpUntil([] { return HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0; }, limit);
}

inline bool Send(std::vector<INPUT> inputs) {
  const auto count = static_cast<UINT>(inputs.size());
  return SendInput(count, inputs.data(), sizeof(INPUT)) == count;
}

// A key as the keyboard sends it, with the modifier held.
inline bool Key(WORD vk, WORD modifier = 0) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD code, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.dwFlags = flags;
    inputs.push_back(input);
  };
  if (modifier != 0) add(modifier, 0);
  add(vk, 0);
  add(vk, KEYEVENTF_KEYUP);
  if (modifier != 0) add(modifier, KEYEVENTF_KEYUP);
  return Send(std::move(inputs));
}

inline bool Type(std::string_view utf8) {
  std::vector<INPUT> inputs;
  for (wchar_t c : Utf8To16(utf8)) {
    for (DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = c;
      input.ki.dwFlags = KEYEVENTF_UNICODE | up;
      inputs.push_back(input);
    }
  }
  return Send(std::move(inputs));
}

// The pointer to the centre of a control, on the screen.
inline bool MouseTo(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  const int x = (r.left + r.right) / 2;
  const int y = (r.top + r.bottom) / 2;
  INPUT input{};
  input.type = INPUT_MOUSE;
  // Absolute positions run from 0 to 65535 across the screen.
  input.mi.dx = MulDiv(x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
  input.mi.dy = MulDiv(y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return Send({input});
}

inline bool LeftClick() {
  INPUT inputs[2]{};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  return Send({inputs[0], inputs[1]});
}

// Puts UTF-16 text on the clipboard, owned by `owner`.
inline bool SetClipboardText(HWND owner, std::wstring_view text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  bool set = false;
  if (memory != nullptr) {
    auto* chars = static_cast<wchar_t*>(GlobalLock(memory));
    std::copy(text.begin(), text.end(), chars);
    chars[text.size()] = L'\0';
    GlobalUnlock(memory);
    set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!set) GlobalFree(memory);
  }
  CloseClipboard();
  return set;
}

// A class of the shell's registry view, for one test: a new class is removed
// again at the end, an existing one gets its default value back. (Wine's
// view is the machine's classes alone; the user's are not merged in.)
class ScopedClass {
 public:
  ScopedClass(const std::wstring& name, const std::wstring& defaultValue,
              const std::wstring& command, bool urlProtocol)
      : name_(name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      existed_ = true;
      DWORD size = 0;
      if (RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()),
                             &size) == ERROR_SUCCESS) {
          previous_ = value.c_str();
          hadDefault_ = true;
        }
      }
      RegCloseKey(key);
    }
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
      return;
    }
    SetString(key, nullptr, defaultValue);
    if (urlProtocol) SetString(key, L"URL Protocol", L"");
    RegCloseKey(key);
    if (!command.empty()) {
      HKEY open = nullptr;
      if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (name_ + L"\\shell\\open\\command").c_str(), 0,
                          nullptr, 0, KEY_ALL_ACCESS, nullptr, &open, nullptr) == ERROR_SUCCESS) {
        SetString(open, nullptr, command);
        RegCloseKey(open);
      }
    }
  }
  ScopedClass(const ScopedClass&) = delete;
  ScopedClass& operator=(const ScopedClass&) = delete;
  ~ScopedClass() {
    if (!existed_) {
      RegDeleteTreeW(HKEY_CLASSES_ROOT, name_.c_str());
      RegDeleteKeyW(HKEY_CLASSES_ROOT, name_.c_str());
      return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name_.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
      return;
    }
    if (hadDefault_) {
      SetString(key, nullptr, previous_);
    } else {
      RegDeleteValueW(key, nullptr);
    }
    RegCloseKey(key);
  }

 private:
  static void SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  std::wstring name_;
  bool existed_ = false;
  bool hadDefault_ = false;
  std::wstring previous_;
};

}  // namespace sl::test
