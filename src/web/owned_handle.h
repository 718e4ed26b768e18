// A transport handle owned by one scope: closed when asked or when the owner
// goes, so that every exit closes what was opened, the later handles first.
#pragma once

#include <utility>

#include "web/transport.h"

namespace sl {

class OwnedHandle {
 public:
  OwnedHandle(Transport& transport, TransportHandle handle)
      : transport_(transport), handle_(handle) {}
  ~OwnedHandle() { Close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  TransportHandle Get() const { return handle_; }
  bool IsNull() const { return handle_ == kNullHandle; }
  void Close() {
    if (handle_ != kNullHandle) transport_.CloseHandle(std::exchange(handle_, kNullHandle));
  }

 private:
  Transport& transport_;
  TransportHandle handle_;
};

}  // namespace sl
