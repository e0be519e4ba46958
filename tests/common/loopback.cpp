/*
 * Finds and probes IPv4 TCP ports on the local machine by letting the kernel answer: a bind to
 * port 0 makes it choose a number, and a trial connect shows whether a listener is there.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "unique_fd.h"

namespace qvtest {

namespace {

sockaddr_in LoopbackAddress(int nPort) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(nPort));
  return address;
}

}  // namespace

int FreeLoopbackPort() {
  const qvposix::UniqueFd socketFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = LoopbackAddress(0);
  socklen_t nLength = sizeof address;
  // The bind asks for port 0; getsockname then overwrites address with the port really given.
  if (!socketFd.IsOpen() || bind(socketFd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(socketFd.Get(), reinterpret_cast<sockaddr*>(&address), &nLength) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

bool AcceptsOnLoopback(int nPort) {
  const qvposix::UniqueFd socketFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = LoopbackAddress(nPort);
  // The kernel completes connections from the listen queue, so true does not prove that the server
  // has called accept.
  return socketFd.IsOpen() && connect(socketFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace qvtest
