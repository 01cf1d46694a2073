/*
 * Asks the system resolver for the addresses of a name or the name of an address. Each public
 * function makes one blocking resolver call and turns its answer into plain strings. A failed
 * lookup is not thrown: it is logged with an exception object attached, and the caller gets an
 * empty result.
 */
#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>

#include <fmt/format.h>

#include "tarvik/log.h"
#include "tarvik/web.h"
#include "tarvik/web_log.h"

namespace tarvik {

namespace {

// Builds the exception without throwing it, so the log can show it like a caught one. The code
// must come from the getaddrinfo family, not from errno.
std::exception_ptr resolver_failure(int rc) {
    return std::make_exception_ptr(OSError(fmt::format("[Errno {}] {}", rc, ::gai_strerror(rc)), rc));
}

std::string address_text(const sockaddr* a) {
    // Zero-filled, so an address of another family gives an empty string. The IPv6 length is also
    // enough for IPv4.
    char buf[INET6_ADDRSTRLEN] = {0};
    if (a->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, buf, sizeof buf);
    else if (a->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, buf, sizeof buf);
    return buf;
}

}  // namespace

std::vector<std::string> url_to_ips(const std::string& url, std::optional<int> port, bool ipv6, int connect_type,
                                    int proto, int flags) {
    addrinfo hints{};
    hints.ai_family = ipv6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = connect_type;
    hints.ai_protocol = proto;
    hints.ai_flags = flags;
    const std::string service = port ? std::to_string(*port) : std::string();
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(url.c_str(), port ? service.c_str() : nullptr, &hints, &found);
    if (rc != 0) {
        detail::web_log().log(logging::ERROR, "Could not resolve hostname", resolver_failure(rc));
        return {};
    }
    std::vector<std::string> out;
    for (addrinfo* a = found; a; a = a->ai_next) {
        std::string text = address_text(a->ai_addr);
        // Skips addresses without text and repeats, keeping the order of first appearance.
        if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
    }
    ::freeaddrinfo(found);
    return out;
}

std::optional<std::string> url_to_ip(const std::string& url) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver would list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(url.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        // With rc 0 and no entry, EAI_NONAME keeps the message from describing success.
        detail::web_log().log(logging::ERROR, "Could not determine IP", resolver_failure(rc ? rc : EAI_NONAME));
        return std::nullopt;
    }
    std::string text = address_text(found->ai_addr);
    ::freeaddrinfo(found);
    return text;
}

std::optional<std::string> ip_to_url(const std::string& ip_addr) {
    sockaddr_storage storage{};
    socklen_t len = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // Both pointers view the same storage. The family and length are set only once the text has
    // parsed as that kind of address.
    if (::inet_pton(AF_INET, ip_addr.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        len = sizeof *v4;
    } else if (::inet_pton(AF_INET6, ip_addr.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        len = sizeof *v6;
    } else {
        detail::web_log().log(logging::ERROR, "Could not resolve hostname",
                  std::make_exception_ptr(OSError(fmt::format("illegal IP address string passed: '{}'", ip_addr))));
        return std::nullopt;
    }
    char host[NI_MAXHOST] = {0};
    // NI_NAMEREQD makes an address without a name fail; otherwise its digits would come back as
    // the host name.
    const int rc = ::getnameinfo(reinterpret_cast<sockaddr*>(&storage), len, host, sizeof host, nullptr, 0, NI_NAMEREQD);
    if (rc != 0) {
        detail::web_log().log(logging::ERROR, "Could not resolve hostname", resolver_failure(rc));
        return std::nullopt;
    }
    return std::string(host);
}

}  // namespace tarvik
