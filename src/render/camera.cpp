// Cameras: per-viewport camera state, the chase and flyover cameras, the render camera.
#include "render/camera.h"

#include <cmath>
#include <cstdint>

#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "core/player_struct.h"
#include "render/render_scene.h"
#include "core/util.h"
#include "render/view_matrix.h"
#include "core/collect_effect.h"
#include "physics/ground_collision.h"
#include "render/hud_full.h"
#include "render/render_character_d3d.h"
#include "render/sky_render.h"
#include "render/render_char_sprites.h"
#include "render/logo_render.h"
#include "render/fade_overlay.h"
#include "persist/save.h"
#include "render/render_grid_d3d.h"
#include "render/render_track_d3d.h"

int32_t g_gpSmoothedCam[10];
int32_t g_savedCamX, g_savedCamY, g_savedCamZ, g_savedCamYaw, g_savedCamPitch;

// Both sizes are fixed slot strides, and RenderCamera reaches 200 bytes only through its reserved
// padding, so any field added to either struct must keep these asserts true.
static_assert(sizeof(CamStateEntry) == 40, "camera state entry is 40 bytes");
static_assert(sizeof(RenderCamera) == 200, "render camera slot is 200 bytes");

// One entry per viewport. BuildCameraViewForViewport passes the same entry as both the camera
// settings and the eased state.
CamStateEntry g_camStateTable[4];
RenderCamera g_viewportConfigArray[4];
// Points at slot 0 until BuildCameraViewForViewport selects a viewport.
RenderCamera* g_currentRenderCam = &g_viewportConfigArray[0];

// Written only by SetViewportClipRect, which copies entries 0-8 of g_viewMtx and leaves the other
// seven as they are.
int g_camOrientX, g_camOrientY, g_camOrientZ;
int g_camIntX, g_camIntY, g_camIntZ;
float g_camFloatX, g_camFloatY, g_camFloatZ;
int g_viewMtx[16];

// Indexed by vpIdx 0..4. The zero-initialised timer makes the first UpdateFlyoverCamera call start
// a shot at once.
int g_flyoverTimer[5];
int g_flyoverMode[5];
int g_flyoverParam[5];
// -1 means no camera point has been chosen yet. A new non-zero shot resets it to -1.
int g_flyoverNearest[5] = {-1, -1, -1, -1, -1};
int g_flyoverWpIdx[5];

// Indexed by stateCounter 0..2, which the change-view button cycles. That gives distance/lift
// pairs of 768/0, 1152/48 and 1536/96 units.
static const int s_camDistTable[3] = {768, 1152, 1536};
static const int s_camHeightTable[3] = {0, 48, 96};

// Demo shots: (mode, parameter) pairs, ended by (-1, 0).
static const int s_flyoverWaypoints[][2] = {
    {2, 0}, {0, 0}, {1, -1}, {0, 0}, {2, 0}, {0, 0}, {3, 1},
    {0, 0}, {2, 0}, {0, 0}, {1, 1}, {0, 0}, {3, -1}, {-1, 0},
};
// Counts every row, including the (-1, 0) terminator, so it is 14.
#define FLYOVER_SCRIPT_LEN (static_cast<int>(sizeof(s_flyoverWaypoints) / sizeof(s_flyoverWaypoints[0])))

// Goal coordinates stay inside what the 20.12 eye (units * 4096) can hold.
#define CAM_UNIT_LIMIT 524287
// The eye never drops below height 25 units in the render record.
#define CAM_MIN_EYE_HEIGHT (25 * 4096)

// Converts radians to 12-bit angle units, 4096 per turn. For example, atan2's pi becomes 2048.
static const double kAngleScale = 4096.0 / (2.0 * M_PI);

// The mask keeps any int index, negative or past a turn, inside the tables.
static int Sin12(int a) {
    return g_sinTable[a & ANGLE_MASK];
}

static int Cos12(int a) {
    return g_cosTable[a & ANGLE_MASK];
}

// Saturates to plus or minus CAM_UNIT_LIMIT, so multiplying by 4096 still fits an int32: 524287 *
// 4096 = 2147479552, which is below 2147483647.
static int ClampUnits(int64_t v) {
    if (v > CAM_UNIT_LIMIT)
        return CAM_UNIT_LIMIT;
    if (v < -CAM_UNIT_LIMIT)
        return -CAM_UNIT_LIMIT;
    return static_cast<int>(v);
}

// (-v) >> 12: the chase camera negates before shifting.
static int NegShr12(int32_t v) {
    // Negating in 64 bits avoids overflow on INT_MIN. The result differs from -(v >> 12) by
    // rounding: v = -1 gives 0 here but 1 there, and v = 1 gives -1 here but 0 there.
    return static_cast<int>((-static_cast<int64_t>(v)) >> 12);
}

// Maps an angle difference into -2048..2047, so easing takes the shorter way round. For example, d
// = 4000 gives (6048 & mask) - 2048 = 1952 - 2048 = -96.
static int Wrap12(int d) {
    return ((d + 2048) & ANGLE_MASK) - 2048;
}

static int IsNetwork() {
    return g_isNetworkGame || g_netSessionActive;
}

// Two humans split top/bottom outside a network session.
static int IsTopBottomPair() {
    // Only viewport 0 counts. BuildCameraView and UpdateFlyoverCamera skip the 40-unit aim lift in
    // that case.
    return g_numHumans == 2 && !IsNetwork() && g_viewportIndex == 0;
}

// Arguments come in the order x, h, z, and each is saturated separately before narrowing to int.
static CamPoint ClampPoint(int64_t x, int64_t h, int64_t z) {
    CamPoint p = {ClampUnits(x), ClampUnits(h), ClampUnits(z)};
    return p;
}

// The intro path entry for the current countdown, or null when the list is short.
static const int32_t* IntroEntry() {
    // The path has 390 entries in reverse time attack and 210 otherwise. It is read forward as the
    // countdown falls: countdown 210 gives index 0, and countdown 31 gives index 179. Each entry
    // is three ints (x, h, z).
    int len = (g_raceType == RACE_TIMEATTACK && g_raceSubMode == SUBMODE_REVERSE) ? 390 : 210;
    int idx = len - g_introCountdown;
    if (!g_introSplineBase || idx < 0 || idx >= g_introSplineCount)
        return nullptr;
    return g_introSplineBase + idx * 3;
}

// Undoes the negated form to get world x and z. The three checks below return 0 for a degenerate
// grid, a point outside the 32 x 32 cells from the grid origin, or a point whose 20.12 value would
// not fit an int.
int SampleTerrainAtCamera(CamPoint point, int layer) {
    int64_t x = -static_cast<int64_t>(point.x);
    int64_t z = -static_cast<int64_t>(point.z);
    if (g_aiGridCellWidth <= 0 || g_aiGridCellHeight <= 0)
        return 0;
    int64_t rx = x - g_aiGridOriginX, rz = z - g_aiGridOriginZ;
    if (rx < 0 || rz < 0 || rx / g_aiGridCellWidth >= 32 || rz / g_aiGridCellHeight >= 32)
        return 0;
    if (x > CAM_UNIT_LIMIT || x < -CAM_UNIT_LIMIT || z > CAM_UNIT_LIMIT || z < -CAM_UNIT_LIMIT)
        return 0;
    return SampleTerrainGrid(static_cast<int>(x) * 4096, static_cast<int>(z) * 4096, layer);
}

// The camera's goal d units behind the racer along its heading (on the intro path while the
// intro runs), `lift` units above the higher of the racer and the ground under the goal.
static void GoalBehindRacer(const Player* player, int64_t d, int64_t lift, int64_t* gx, int64_t* gz, int64_t* gh) {
    // moveMode is used here as the racer's heading. The offset is d times the table value divided
    // by 65536, placed opposite the heading through the angle 4095 - m.
    int m = player->moveMode & ANGLE_MASK;
    *gx = NegShr12(player->posX) - d * Sin12(4095 - m) / 65536;
    *gz = NegShr12(player->posZ) + d * Cos12(4095 - m) / 65536;
    // The intro path is used only while the countdown is at 31 or above. It returns early, so no
    // terrain is sampled during the intro.
    const int32_t* intro = g_introCountdown >= 31 ? IntroEntry() : nullptr;
    if (intro) {
        *gx -= intro[0];
        *gz -= intro[2];
        *gh = lift + intro[1] - (player->posY >> 12);
        return;
    }
    // Y is stored downward, so NegShr12 turns racer and ground into heights. The larger value is
    // the higher surface, and the goal is lifted above it.
    int terrain = SampleTerrainAtCamera(ClampPoint(*gx, 0, *gz), player->collisionLayer);
    int racerH = NegShr12(player->posY);
    int groundH = NegShr12(terrain);
    *gh = lift + (racerH > groundH ? racerH : groundH);
}

// Heading and elevation from the eye (posX etc. in sixteenths, negated form) to the racer.
static void AimAt(int dx, int dy, int dz, int roundNearest, int* outYaw, int* outPitch) {
    // The elevation comes from atan2 of the signed dy squared against the squared horizontal
    // distance, not of dy against the distance. A negative dy gives a positive s.
    double heading = atan2(static_cast<double>(dx), static_cast<double>(dz)) * kAngleScale;
    double dy2 = static_cast<double>(dy) * dy;
    double s = dy < 0 ? dy2 : -dy2;
    double plane = static_cast<double>(dx) * dx + static_cast<double>(dz) * dz;
    double elev = atan2(s, plane) * kAngleScale;
    // roundNearest selects lround, which the chase camera uses. Otherwise the cast truncates
    // toward zero, as in the look-at and flyover cameras.
    int h = roundNearest ? static_cast<int>(lround(heading)) : static_cast<int>(heading);
    int e = roundNearest ? static_cast<int>(lround(elev)) : static_cast<int>(elev);
    *outPitch = (h + 2048) & ANGLE_MASK;
    *outYaw = (-e) & ANGLE_MASK;
}

// Each call moves each eased angle a quarter of the wrapped gap toward its target. For example,
// smooth 100 and target 4000: Wrap12(-3900) = 196, and 196 >> 2 = 49, so the angle becomes 51 and
// keeps heading down through 0.
static void EaseAngles(CamStateEntry* cam) {
    // An arithmetic shift, not a division: -1 / 4 would be 0.
    int y = cam->smoothYaw - (Wrap12(cam->smoothYaw - cam->targetYaw) >> 2);
    int p = cam->smoothPitch - (Wrap12(cam->smoothPitch - cam->targetPitch) >> 2);
    // The int16 fields keep the angles masked to 12 bits.
    cam->smoothYaw = static_cast<int16_t>(y & ANGLE_MASK);
    cam->smoothPitch = static_cast<int16_t>(p & ANGLE_MASK);
}

// Step 10 of the chase camera: the eased state into the render record, then the matrices.
static void FillRenderCamera(const CamStateEntry* cam, RenderCamera* rc) {
    // The state position is in sixteenths of a unit in negated form. Multiplying by 256 gives
    // 20.12 (16 * 256 = 4096), and x and z are negated back while y is not.
    int64_t wx = -static_cast<int64_t>(cam->posX) * 256;
    int64_t wy = static_cast<int64_t>(cam->posY) * 256;
    int64_t wz = -static_cast<int64_t>(cam->posZ) * 256;
    // The floor of 25 units is applied before the general clamp.
    if (wy < CAM_MIN_EYE_HEIGHT)
        wy = CAM_MIN_EYE_HEIGHT;
    // Clamping to CAM_UNIT_LIMIT * 4096 keeps each int32 cast in range, and the >> 12 below then
    // stays within the unit limit.
    const int64_t lim = static_cast<int64_t>(CAM_UNIT_LIMIT) * 4096;
    auto clampW = [lim](int64_t v) { return static_cast<int32_t>(v > lim ? lim : v < -lim ? -lim : v); };
    rc->worldX = clampW(wx);
    rc->worldY = clampW(wy);
    rc->worldZ = clampW(wz);
    rc->intX = rc->worldX >> 12;
    rc->intY = rc->worldY >> 12;
    rc->intZ = rc->worldZ >> 12;
    rc->camFloatX = static_cast<float>(rc->worldX) / 4096.0f;
    rc->camFloatY = static_cast<float>(rc->worldY) / 4096.0f;
    rc->camFloatZ = static_cast<float>(rc->worldZ) / 4096.0f;
    // Following the RenderCamera layout, the yaw field takes the eased yaw and the pitch field
    // takes the negated eased pitch.
    rc->yaw = cam->smoothYaw & ANGLE_MASK;
    rc->pitch = (-cam->smoothPitch) & ANGLE_MASK;
    rc->yawFloat = static_cast<float>(rc->yaw * 2.0 * M_PI / 4096.0);
    rc->pitchFloat = static_cast<float>(rc->pitch * 2.0 * M_PI / 4096.0);
    // PlaceRenderCamera uses the same order: set the camera pointer, then build both matrices.
    SetCameraStructPtr(rc);
    BuildViewMatrix();
    BuildD3DViewMatrix();
}

// Edge-triggered. While 0x40 is held, initFlag blocks further steps, and releasing the button
// clears it. Holding the button therefore advances the setting only once.
void UpdateCameraConfig(CamStateEntry* camState, int flags) {
    if (!camState)
        return;
    if (!(flags & 0x40)) {
        camState->initFlag = 0;
        return;
    }
    if (camState->initFlag)
        return;
    // The counter cycles 0, 1, 2, 0. A stored value outside that range restarts at 0; for example,
    // 3 becomes 0.
    int s = camState->stateCounter + 1;
    if (s < 0 || s > 2)
        s = 0;
    camState->stateCounter = s;
    camState->camDist = s_camDistTable[s];
    camState->camHeight = s_camHeightTable[s];
    camState->initFlag = 1;
}

// fovDetail acts as the lag divisor of BuildCameraView: a larger value means a slower follow.
void SmoothCamera(Player* player, CamStateEntry* cam) {
    if (!player || !cam)
        return;
    // Gate paths and invincibility select 32 first, then a skid direction of 1 selects 22,
    // otherwise 18.
    int target;
    if (player->gatePathPos != 0 || player->invincTimer != 0)
        target = 32;
    else if (player->skidDir == 1)
        target = 22;
    else
        target = 18;
    // Loop mode jumps straight to 64 instead of walking there.
    if (player->loopMode) {
        cam->fovDetail = 64;
        target = 64;
    }
    // The lag steps by 2 per call without overshooting, so going from 18 to 32 takes 7 calls.
    int f = cam->fovDetail;
    if (f < target)
        f = f + 2 > target ? target : f + 2;
    else if (f > target)
        f = f - 2 < target ? target : f - 2;
    cam->fovDetail = static_cast<int16_t>(f);
}

// Used for snaps. Both target and eased angles get the same value, so EaseAngles starts with no
// gap.
void ComputeLookAtAngles(Player* player, CamPoint target, CamStateEntry* cam) {
    if (!player || !cam)
        return;
    // target is in whole units, and the state keeps sixteenths.
    cam->posX = target.x * 16;
    cam->posY = target.h * 16;
    cam->posZ = target.z * 16;
    // The aim point is 40 units above the racer here, regardless of the viewport split.
    int dx = -(player->posX >> 12) - target.x;
    int dz = -(player->posZ >> 12) - target.z;
    int dy = -(player->posY >> 12) - target.h + 40;
    int yaw = 0, pitch = 0;
    AimAt(dx, dy, dz, 0, &yaw, &pitch);
    // Chained assignment stores the same truncated int16 into both fields.
    cam->targetYaw = cam->smoothYaw = static_cast<int16_t>(yaw);
    cam->targetPitch = cam->smoothPitch = static_cast<int16_t>(pitch);
}

// Goal of the chase camera (steps 1-5), in whole units of the negated form.
static CamPoint ChaseGoal(Player* player, const CamStateEntry* cam) {
    int64_t d = cam->camDist;
    int64_t extra = cam->camHeight;
    // charId 4 or 8 pulls a non-positive distance 512 closer to the negative side, pushes a
    // positive one 256 further, and adds 64 to the lift. For example, 768 becomes 1024 with a lift
    // of 64 + 112 = 176.
    if (player->charId == 4 || player->charId == 8) {
        d = d <= 0 ? d - 512 : d + 256;
        extra += 64;
    }
    // Local two-human multiplayer: viewport 1 adds 512 and the other viewport adds 768.
    if (g_raceType == RACE_MULTIPLAYER && g_numHumans == 2 && !IsNetwork())
        d += g_viewportIndex == 1 ? 512 : 768;

    int64_t gx, gz, gh;
    // 112 units are always added on top of the configured height.
    GoalBehindRacer(player, d, extra + 112, &gx, &gz, &gh);

    // The post-race orbit replaces the goal. g_orbitAngle sets both the angle and the radius.
    if (g_postRaceCameraMode) {
        int dd = g_orbitAngle;
        // The podium form needs at least 8 podium points and uses point 7. Its radius is 2 * orbit
        // + 600, and its height rises by orbit / 16.
        if (g_raceType == RACE_SPECIAL && g_podiumCenter && g_podiumCount > 7) {
            const int32_t* p = g_podiumCenter + 7 * 3;
            int64_t f = 2 * static_cast<int64_t>(dd) + 600;
            int th = (2048 - player->angleYaw) & ANGLE_MASK;
            gx = -f * Sin12(th) / 65536 - p[0];
            gz = f * Cos12(th) / 65536 - p[2];
            gh = static_cast<int64_t>(p[1]) + (dd >> 4) + 144;
        } else {
            // The plain orbit has radius orbit / 2 + 400 at angle orbit + 3072, 192 units above
            // the racer.
            int64_t r = dd / 2 + 400;
            int th = (dd + 3072) & ANGLE_MASK;
            gx = NegShr12(player->posX) - r * Sin12(th) / 65536;
            gz = NegShr12(player->posZ) + r * Cos12(th) / 65536;
            gh = NegShr12(player->posY) + 192;
        }
    }

    // Loop mode overrides the post-race goal as well, using the negated norm fields of the first
    // loop entry.
    if (player->loopMode && g_terLoopTable && g_terLoopCount > 0) {
        gx = -g_terLoopTable[0].normX;
        gh = -g_terLoopTable[0].normY;
        gz = -g_terLoopTable[0].normZ;
    }
    // The final goal is saturated so that * 16 and the later * 4096 stay in range.
    return ClampPoint(gx, gh, gz);
}

// The goal is computed from cameraParams, and all easing works on smoothedCam.
void BuildCameraView(Player* player, CamStateEntry* cameraParams, RenderCamera* renderCam,
                     CamStateEntry* smoothedCam) {
    if (!player || !cameraParams || !renderCam || !smoothedCam)
        return;
    // The steps are goal, lag update, position easing, aim, angle easing, then the render record.
    CamPoint goal = ChaseGoal(player, cameraParams);
    CamStateEntry* cam = smoothedCam;
    SmoothCamera(player, cam);

    // With the lag at 18, s = 4 and sv = 9: each frame closes a quarter of the horizontal gap and
    // a ninth of the vertical. The floor of 1 keeps the division valid for small lags.
    int s = cam->fovDetail < 4 ? 1 : cam->fovDetail >> 2;
    int sv = cam->fovDetail < 2 ? 1 : cam->fovDetail >> 1;
    // Integer division truncates toward zero, so a gap smaller than the divisor in sixteenths
    // stays unclosed.
    cam->posX -= (cam->posX - goal.x * 16) / s;
    cam->posZ -= (cam->posZ - goal.z * 16) / s;
    cam->posY -= (cam->posY - goal.h * 16) / sv;

    // The eye is converted from sixteenths to units with >> 4 before aiming.
    int dx = NegShr12(player->posX) - (cam->posX >> 4);
    int dz = NegShr12(player->posZ) - (cam->posZ >> 4);
    int dy = NegShr12(player->posY) - (cam->posY >> 4);
    // The aim is 40 units above the racer, except in the top/bottom pair.
    if (!IsTopBottomPair())
        dy += 40;
    int yaw = 0, pitch = 0;
    // The chase camera rounds its angles to nearest.
    AimAt(dx, dy, dz, 1, &yaw, &pitch);
    cam->targetYaw = static_cast<int16_t>(yaw);
    cam->targetPitch = static_cast<int16_t>(pitch);
    EaseAngles(cam);
    FillRenderCamera(cam, renderCam);
}

// Viewport vp always follows racer vp of g_playerBase.
void BuildCameraViewForViewport(int vp) {
    if (vp < 0 || vp >= 4 || !g_playerBase)
        return;
    CamStateEntry* cam = &g_camStateTable[vp];
    // A lag of 0 marks an entry never set up, which then starts at 32.
    if (cam->fovDetail == 0)
        cam->fovDetail = 32;
    // The same entry serves as both settings and eased state.
    BuildCameraView(&g_playerBase[vp], cam, &g_viewportConfigArray[vp], cam);
    SetViewportClipRect(&g_viewportConfigArray[vp]);
    g_currentRenderCam = &g_viewportConfigArray[vp];
}

// Snaps the eye into place with its own distances, not the table's.
void BuildChaseCamera(Player* player, CamStateEntry* camStruct) {
    if (!player || !camStruct)
        return;
    CamStateEntry* cam = camStruct;
    cam->fovDetail = 16;
    // The lift is 64 units in a multi race and 112 otherwise. The distance is 1200 for charId 4
    // and 896 for every other racer.
    int base = g_isMultiRace ? 64 : 112;
    int64_t d = player->charId == 4 ? 1200 : 896;
    int64_t gx, gz, gh;
    GoalBehindRacer(player, d, base, &gx, &gz, &gh);
    ComputeLookAtAngles(player, ClampPoint(gx, gh, gz), cam);
    // The eased start keeps the snapped angles and a lag of 16.
    cam->camDist = s_camDistTable[0];
    // The settings return to the nearest step, 768 / 0. Subsequent BuildCameraView frames
    // therefore ease from the snapped spot toward that goal, and a cleared initFlag lets the next
    // press count.
    cam->camHeight = 0;
    cam->stateCounter = 0;
    cam->initFlag = 0;
}

// Camera point of the track nearest to the racer (first of equals), or -1.
static int NearestCameraPoint(const Player* player, const int* table, int count) {
    // Table rows are (x, h, z) in whole units, compared against the racer in the same form with
    // height taken as -(posY >> 12).
    if (!table || count <= 0)
        return -1;
    int64_t px = player->posX >> 12, ph = -(player->posY >> 12), pz = player->posZ >> 12;
    int best = -1;
    int64_t bestD = 0;
    // Squares are summed in 64 bits, so large coordinate gaps do not overflow.
    for (int i = 0; i < count; i++) {
        int64_t dx = table[i * 3] - px, dh = table[i * 3 + 1] - ph, dz = table[i * 3 + 2] - pz;
        int64_t d = dx * dx + dh * dh + dz * dz;
        if (best < 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best;
}

// Each viewport's script position, timer and shot state are bound by reference, so every change
// persists across frames.
void UpdateFlyoverCamera(Player* player, CamStateEntry* cam, RenderCamera* outStruct,
                         int* waypointTable, int vpIdx) {
    if (!player || !cam || !outStruct || vpIdx < 0 || vpIdx >= 5)
        return;
    int cut = 0;
    int& timer = g_flyoverTimer[vpIdx];
    int& mode = g_flyoverMode[vpIdx];
    int& param = g_flyoverParam[vpIdx];
    int& wp = g_flyoverWpIdx[vpIdx];
    int newShot = 0;
    // Each shot lasts 120 frames.
    if (--timer <= 0) {
        timer = 120;
        // An out-of-range script index restarts at row 0.
        if (wp < 0 || wp >= FLYOVER_SCRIPT_LEN)
            wp = 0;
        int nextMode = s_flyoverWaypoints[wp][0];
        int nextParam = s_flyoverWaypoints[wp][1];
        wp++;
        // At the terminator, play continues as row 0 would, with index 1 next. This skips a
        // duplicate of row 0.
        if (nextMode < 0) {
            nextMode = 2;
            nextParam = 0;
            wp = 1;
        }
        // A cut snaps the camera through ComputeLookAtAngles instead of easing. It is taken on a
        // mode change and on every new non-zero shot.
        if (nextMode != mode)
            cut = 1;
        mode = nextMode;
        param = nextParam;
        newShot = 1;
        // A non-zero shot clears the nearest choice, so a later mode-0 shot always picks a fresh
        // point.
        if (mode != 0) {
            g_flyoverNearest[vpIdx] = -1;
            cut = 1;
        }
    }
    // A racer in loop mode forces a camera-point shot.
    if (player->loopMode && mode != 0) {
        mode = 0;
        cut = 1;
        newShot = 1;
    }

    // Camera points: the track's table when it is the one given, capped by its count.
    int count = waypointTable ? (waypointTable == g_waypointTablePtr ? g_numWaypoints : 0) : 0;
    // With no usable camera points, mode 0 falls back to mode 1 with parameter 0.
    if (mode == 0 && count <= 0)
        mode = 1, param = 0;

    int64_t gx = 0, gh = 0, gz = 0;
    if (mode == 0) {
        // The nearest point is chosen again at 90, 60 and 30 frames left; a change of point is
        // also a cut.
        if (newShot || timer == 90 || timer == 60 || timer == 30) {
            int n = NearestCameraPoint(player, waypointTable, count);
            if (n != g_flyoverNearest[vpIdx])
                cut = 1;
            g_flyoverNearest[vpIdx] = n;
        }
        // An index out of range falls back to point 0.
        int n = g_flyoverNearest[vpIdx];
        if (n < 0 || n >= count)
            n = 0;
        // The goal is the point in negated form.
        gx = -static_cast<int64_t>(waypointTable[n * 3]);
        gh = waypointTable[n * 3 + 1];
        gz = -static_cast<int64_t>(waypointTable[n * 3 + 2]);
    } else {
        int ang;
        int64_t dist = 1100;
        // Mode 2 turns 32 units a frame around the racer. That is a full turn in 128 frames, or
        // about 337 degrees in a 120-frame shot.
        if (mode == 2) {
            ang = (4095 - player->angleYaw - param) & ANGLE_MASK;
            param += 32;
        } else {
            // Modes 1 and 3 stay at the racer's heading; mode 3's negative distance puts the
            // camera on the other side.
            ang = (4095 - player->angleYaw) & ANGLE_MASK;
            if (mode == 3)
                dist = -1100;
        }
        // Goal x and z are in negated form.
        gx = -dist * Sin12(ang) / 65536 - (player->posX >> 12);
        gz = dist * Cos12(ang) / 65536 - (player->posZ >> 12);
        // The lift is 112 units above the higher of racer and ground, as in GoalBehindRacer.
        int terrain = SampleTerrainAtCamera(ClampPoint(gx, 0, gz), player->collisionLayer);
        int racerH = -(player->posY >> 12);
        int groundH = NegShr12(terrain);
        gh = 112 + (racerH > groundH ? racerH : groundH);
        // In modes 1 and 3, the parameter sign selects a rise or a drop.
        if (mode != 2) {
            // A positive parameter grows 16 a frame and adds param - 400 from 801 on. Starting at
            // 1, that happens after 50 frames, with a first rise of 401. A negative parameter
            // falls 32 a frame and adds param + 800 until it passes -799. Starting at -1, the rise
            // is 767 after the first frame and ends after 25 frames.
            if (param > 0) {
                param += 16;
                if (param >= 801)
                    gh += param - 400;
            } else if (param < 0) {
                param -= 32;
                if (param >= -799)
                    gh += param + 800;
            }
            // The parameter is capped at 100000 in either direction, which keeps it from growing
            // without bound.
            if (param > 100000 || param < -100000)
                param = param > 0 ? 100000 : -100000;
        }
    }
    // The goal is clamped before the optional snap and the easing.
    CamPoint goal = ClampPoint(gx, gh, gz);
    if (cut)
        ComputeLookAtAngles(player, goal, cam);

    // Fixed divisors apply here, unlike the chase camera's lag: a third of the horizontal gap and
    // a quarter of the vertical per frame.
    cam->posX -= (cam->posX - goal.x * 16) / 3;
    cam->posZ -= (cam->posZ - goal.z * 16) / 3;
    cam->posY -= (cam->posY - goal.h * 16) / 4;

    // Unlike the chase camera, this computes the racer's units with -(p >> 12) instead of
    // NegShr12.
    int dx = -(player->posX >> 12) - (cam->posX >> 4);
    int dz = -(player->posZ >> 12) - (cam->posZ >> 4);
    int dy = -(player->posY >> 12) - (cam->posY >> 4);
    if (!IsTopBottomPair())
        dy += 40;
    int yaw = 0, pitch = 0;
    // The flyover truncates its angles.
    AimAt(dx, dy, dz, 0, &yaw, &pitch);
    cam->targetYaw = static_cast<int16_t>(yaw);
    cam->targetPitch = static_cast<int16_t>(pitch);
    EaseAngles(cam);
    FillRenderCamera(cam, outStruct);
}

// Only the 3 x 3 rotation, entries 0-8, is copied into g_viewMtx.
void SetViewportClipRect(RenderCamera* cam) {
    if (!cam)
        return;
    g_camOrientX = cam->worldX;
    g_camOrientY = cam->worldY;
    g_camOrientZ = cam->worldZ;
    g_camIntX = cam->intX;
    g_camIntY = cam->intY;
    g_camIntZ = cam->intZ;
    g_camFloatX = cam->camFloatX;
    g_camFloatY = cam->camFloatY;
    g_camFloatZ = cam->camFloatZ;
    for (int i = 0; i < 9; i++)
        g_viewMtx[i] = cam->viewMtx[i];
}

// Takes whole units, not the negated sixteenths of the camera state.
void PlaceRenderCamera(RenderCamera* rc, int eyeX, int eyeH, int eyeZ, int heading, int elevation) {
    if (!rc)
        return;
    // Clamping first keeps the * 4096 below within int32.
    const int lim = CAM_UNIT_LIMIT;
    auto clampUnits = [lim](int v) { return v > lim ? lim : v < -lim ? -lim : v; };
    rc->intX = clampUnits(eyeX);
    rc->intY = clampUnits(eyeH);
    rc->intZ = clampUnits(eyeZ);
    rc->worldX = rc->intX * 4096;
    rc->worldY = rc->intY * 4096;
    rc->worldZ = rc->intZ * 4096;
    rc->camFloatX = static_cast<float>(rc->intX);
    rc->camFloatY = static_cast<float>(rc->intY);
    rc->camFloatZ = static_cast<float>(rc->intZ);
    // The yaw field takes the elevation and the pitch field the negated heading, matching
    // FillRenderCamera. For example, heading 1024 stores pitch 3072.
    rc->yaw = elevation & ANGLE_MASK;
    rc->pitch = (-heading) & ANGLE_MASK;
    rc->yawFloat = static_cast<float>(rc->yaw * 2.0 * M_PI / 4096.0);
    rc->pitchFloat = static_cast<float>(rc->pitch * 2.0 * M_PI / 4096.0);
    SetCameraStructPtr(rc);
    BuildViewMatrix();
    BuildD3DViewMatrix();
}
