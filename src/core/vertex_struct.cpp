// The shared vertex and polygon stores.
#include "core/vertex_struct.h"

// Fixed storage backs the vertex and polygon stores. A single [begin, end) span grows to cover
// every range that VertexStoreNoteProjected reports, so VertexStoreClearDepths zeroes depth only
// there. The span is a hull, so two distant ranges also clear everything between them.
SrcVertex g_vertexArrayStorage[VERTEX_STORE_SIZE];
TrackPolygon g_polygonStorage[POLYGON_STORE_SIZE];
SrcVertex* g_vertexArrayBase = nullptr;
TrackPolygon* g_polygonArrayBase = nullptr;
int g_vertexIndexRunning = 0;
int g_polygonIndexRunning = 0;

static int s_projectedBegin = 0;   // the span [begin, end) of vertices projected since the last clear
static int s_projectedEnd = 0;

void VertexStoreNoteProjected(int first, int count) {
    if (count <= 0)
        return;
    int begin = first < 0 ? 0 : first;
    // Comparing first with SIZE - count avoids overflowing first + count, and clips the end to the
    // store size.
    int end = first > VERTEX_STORE_SIZE - count ? VERTEX_STORE_SIZE : first + count;
    if (begin >= end)
        return;
    // An empty span is replaced rather than widened, so the 0..0 left by a clear does not pull
    // begin down to 0.
    if (s_projectedBegin >= s_projectedEnd) {
        s_projectedBegin = begin;
        s_projectedEnd = end;
        return;
    }
    if (begin < s_projectedBegin)
        s_projectedBegin = begin;
    if (end > s_projectedEnd)
        s_projectedEnd = end;
}

void VertexStoreClearDepths() {
    if (g_vertexArrayBase) {
        for (int i = s_projectedBegin; i < s_projectedEnd; i++)
            g_vertexArrayBase[i].depth = 0;
    }
    s_projectedBegin = s_projectedEnd = 0;
}
