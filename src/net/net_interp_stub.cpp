// Stands in for the smoothing of remote racers until it is built: poses are used as received.
#include "net/net_interp.h"

void NetInterpApply() {
}
