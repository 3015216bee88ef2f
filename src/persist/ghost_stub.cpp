// Stands in for the progress block's defaults until they are built: the block stays zero.
#include "persist/ghost.h"

void InitDefaultTimeTables() {
}
