// The course model every track file is derived from: a closed centre line in world (x, h, z)
// sampled into rungs across the road, with width, banking, layers, walls and feature markers.
#pragma once

#include <string>
#include <vector>

// One cross-section of the road. Right = (dz, -dx) of the race direction.
struct GenRung {
    double x, h, z;          // centre
    double dx, dz;           // unit race direction
    double lx, lh, lz;       // left edge
    double rx, rh, rz;       // right edge
    double half;             // half width
    double base;             // ground height of the centre line before banking
    double s;                // distance from the finish line along the course
    int layer;               // collision layer of the faces starting here
    int wallLeft, wallRight; // wall along this side from this rung to the next
};

// Loop-the-loop placed between two consecutive road faces.
struct GenLoop {
    int rung;        // face `rung` is the entry row, face rung + 1 the exit row
    double radius;
};

// Side road that leaves the course at rung a and rejoins at rung b, closed by a ring door.
struct GenShortcut {
    int fromRung, toRung;
    std::vector<GenRung> rungs;
    int doorRung;    // rung of the shortcut the door stands across
};

struct GenCourse {
    int trackId;
    std::vector<GenRung> rungs;     // closed: face i joins rung i and rung (i + 1) % n
    int startHeading;               // 12-bit
    int baseLayer;                  // collision layer of the road (start layer)
    double finishX, finishZ;        // finish-line centre (= rung 0)
    int gridRung;                   // rung of the starting grid row
    std::vector<GenLoop> loops;
    std::vector<GenShortcut> shortcuts;
    int overpassRung;               // a rung on the bridge of the overpass, -1 none
    int overpassUnderRung;          // the rung of the road passing under it, -1 none
    // World bounds of the playfield (scale A, x min B, z max C, x max D, z min E), 0 on Emerald.
    float boundsA, boundsB, boundsC, boundsD, boundsE;
};

#define GEN_RUNG_STEP 120.0
#define GEN_ROAD_HALF 280.0

// Builds the course of track 1-5 (deterministic).
void Gen_BuildCourse(int trackId, GenCourse* c);

// Faults of a course (level meetings of two roads, folded edges, steepest climb); lower is better.
double Gen_CourseFaults(const GenCourse& c, int* levelMeets, int* folds, double* maxSlope);

// The 17 balloon positions of a track as (x, h, z); the course passes under each.
const int* Gen_BalloonTable(int trackId);

// Fixed places the course passes through, as (x, h, z, keep): the 17 balloons, then any fixed
// places of the track's machines; with keep set the road there lies at h - 75, else it takes
// the height of its neighbours. Returns how many were written.
#define GEN_MAX_ANCHORS 24
int Gen_CourseAnchors(int trackId, int out[][4]);

// Sector code of the finish-line test for a point (bit 0..2), from the first four points.
int Gen_SectorCode(const double p[4][2], double x, double z);

// Finish-line quad P0..P3 in world (x, z) at the course's finish.
void Gen_FinishQuad(const GenCourse& c, double out[4][2]);

// Ground height of the course's road surfaces at (x, z), or -1 when no road face is under it.
double Gen_RoadHeightAt(const GenCourse& c, double x, double z);

// Directory and file-name parts of a track (for example "ISLAND", "_I").
const char* Gen_TrackDir(int trackId);
