// UDP transport of the game protocol.
#include "net/net_transport.h"

int net_transport_init() {
    return 0;
}
