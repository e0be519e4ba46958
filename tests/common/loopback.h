// Loopback ports for the servers the tests start.
#pragma once

namespace qvtest {

// A loopback port that is free at the moment, or 0.
int FreeLoopbackPort();

// True when something accepts connections on the loopback port.
bool AcceptsOnLoopback(int nPort);

}  // namespace qvtest
