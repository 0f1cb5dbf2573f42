#pragma once

#include <optional>
#include <string>

// An ftp:// address (ftpes:// for explicit TLS, ftps:// for implicit TLS on port 990): user,
// password and path URL-decoded; anonymous when no user is given. An IPv6 host is written in
// brackets ("ftp://[::1]:2121") and kept without them.
struct FtpUrl {
    std::string user;
    std::string password;
    std::string host;
    int port = 21;
    bool hasUser = false;
    // HostSecurity: None for ftp://, Explicit for ftpes://, Implicit for ftps://.
    int security = 0;
    // The folder to go to, from the server's root ("/pub/linux"); empty for the login folder.
    std::string path;
};

bool LooksLikeUrl(const std::string& target);
// The text of an address as it may be printed or logged, however malformed: what lies between the
// first ':' after the "//" (or the start, without one) and the last '@' is a password, shown as
// "***" ("ftp://u:***@host:99999"). The last '@' of the whole text, not of the host part only: a
// password with an unencoded '/' would otherwise show its tail.
std::string AddressWithoutPassword(const std::string& text);
// Empty when the text is not a usable ftp://[user[:password]@]host[:port][/path] address (or
// ftpes://, ftps://).
std::optional<FtpUrl> ParseFtpUrl(const std::string& target);

// A dotted IPv4 address: four decimal numbers of 0..255 and nothing else. Anything else is a host
// name to look up.
bool IsDottedIpv4(const std::string& text);

// A whole number of decimal digits only, from `low` to `high`.
std::optional<int> ParseNumberIn(const std::string& s, int low, int high);
// %XX escapes decoded; empty when an escape is broken or the result holds a NUL or a line break.
std::optional<std::string> PercentDecode(const std::string& s);
