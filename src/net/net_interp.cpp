// Smoothing of remote racers between snapshots.
#include "net/net_interp.h"

void NetInterpApply() {
}
