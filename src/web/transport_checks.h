// What every transport makes of the texts it is given before any of them goes
// out, so that a value cannot change the request beyond its own place in it.
#pragma once

#include <string>
#include <string_view>

namespace sl {

// The text up to its first line break (empty for null): a value that goes
// into a header line cannot add lines of its own.
std::string FirstLine(const char* text);

// Host names and bracketed IPv6 literals only: anything else (a "@", "/",
// "?" or blank) would make the address name another server than the one given.
bool PlausibleHost(std::string_view host);

// An HTTP token: what a request line may carry as its method.
bool PlausibleVerb(std::string_view verb);

// The path as given, starting with "/", with the bytes a request line cannot
// carry (controls, blank, DEL) written as %XX.
std::string RequestTarget(std::string_view path);

}  // namespace sl
