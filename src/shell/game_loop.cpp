// The race frame loop: race set-up and start, one frame per tick, the frame cap.
#include "shell/game_loop.h"

#include <cstring>

#include "ai/autopilot.h"
#include "anim/animation_player.h"
#include "render/camera.h"
#include "core/collect_effect.h"
#include "render/fade_overlay.h"
#include "render/hud_full.h"
#include "input/input_words.h"
#include "core/kelvax_globals.h"
#include "render/render_track_d3d.h"
#include "shell/main_flow.h"
#include "shell/frontend_scene.h"
#include "shell/stage_probe.h"
#include "net/net_interp.h"
#include "net/network.h"
#include "physics/physics_main.h"
#include "physics/physics_small.h"
#include "platform/platform.h"
#include "physics/player_movement.h"
#include "core/player_struct.h"
#include "render/gl/r_gl_backend.h"
#include "race/race.h"
#include "race/race_setup.h"
#include "race/race_timing.h"
#include "race/race_update.h"
#include "render/render_grid_d3d.h"
#include "render/render_scene.h"
#include "persist/save.h"
#include "sound/music_sdl.h"
#include "level/track_anim.h"
#include "level/track_init.h"
#include "level/track_per_level.h"
#include "core/util.h"
#include "level/weather.h"
#include "sound/replay_voice.h"
#include "sound/sound.h"
#include "render/sky_render.h"
#include "ui/pause_menu.h"

// Sound-effect volume from before a demo halved it; RestoreDemoVolume puts it back.
int g_optSfxVolumeSave = 0;

// An optional observer of each race-tick step. Racer is -1 for steps that are not per racer, and
// a*10+b for collision sweeps.
void (*g_raceTickTrace)(int step, int racer) = nullptr;

static void Trace(int step, int racer = -1) {
    if (g_raceTickTrace)
        g_raceTickTrace(step, racer);
}

// Counts read from demo files or the lobby are capped by the stores they index.
static int RacersInRace() {
    if (g_numPlayers < 0)
        return 0;
    return g_numPlayers > PLAYER_RACE_SLOTS ? PLAYER_RACE_SLOTS : g_numPlayers;
}

static int CapToViewports(int n) {
    if (n < 0)
        return 0;
    return n > 4 ? 4 : n;
}

static int IsNetworkRace() {
    return g_isNetworkGame || g_netSessionActive;
}

static int IsOrdinaryTimeAttack() {
    return g_raceType == RACE_TIMEATTACK && g_raceSubMode <= SUBMODE_REVERSE;
}

// The low 16 bits of the local player index, made 1-based, capped to 4, then made 0-based again.
// Index 5 gives 6, capped to 4, so viewport 3.
static int LocalViewport() {
    return CapToViewports((g_localPlayerIndex & 0xFFFF) + 1) - 1;
}

static Player* Racer(int i) {
    return &g_playerBase[i];
}

// Clip rectangle set to the full screen. Projection scales are relative to a 320x240 reference: a
// 640x480 screen gives 640*256/320 = 512 and 480*256/240 = 512.
static void ResetRaceDisplayState() {
    g_objectRenderEnable = 1;
    g_ringAnimFrame = 0;
    g_emeraldAnimFrame1 = 0;
    g_minimapToggle = g_minimapConfig;
    g_clipLeft = 0;
    g_clipTop = 0;
    g_clipRight = g_screenWidth - 1;
    g_clipBottom = g_screenHeight - 1;
    g_screenCenterX = g_screenWidth / 2;
    g_screenCenterY = g_screenHeight / 2;
    g_projScaleX = g_screenWidth * 256 / 320;
    g_projScaleXCurrent = g_projScaleX;
    g_projScaleY = g_screenHeight * 256 / 240;
    g_parallaxWidthDouble = g_parallaxWidth * 2;
    g_fadeState = FADE_IN;
    g_fadeLevel = FADE_LEVEL_BLACK;
}

// 0 means no limit; RaceLoopCondition stops the race once this many ticks have run.
long g_raceTickLimit = 0;
int g_raceDrawInterval = 1;
static long s_raceTicksRun = 0;   // ticks since the race started

// Test-only: with an interval above 1 only every Nth tick is drawn and presented.
static int DrawThisTick() {
    // With interval 3, ticks 3, 6, 9 and so on are drawn. The counter is the one RunRaceTick has
    // just advanced.
    return g_raceDrawInterval <= 1 || s_raceTicksRun % g_raceDrawInterval == 0;
}

void RaceSetup() {
    g_raceOverlayHook = DrawPauseOverlay;
    // Viewport geometry is laid out before the level loads. A network session applies the lobby's
    // race settings in place of the single-player load.
    ApplyViewportGeometry();
    if (g_netSessionActive)
        NetApplyRaceSettings();
    else
        LoadTrackSinglePlayer();
    InitLevel();
    RaceSetupAfterLevel();
}

void RaceSetupAfterLevel() {
    ResetPauseMenuState();
    AutopilotReset();   // a new course: the previous race's place on its route means nothing here
    DebugLog("InitLevel OK\n");
    // Weather is set up on every track except the Glimar Emerald.
    if (g_trackId != TRACK_GLIMAR_EMERALD)
        InitWeather();
    ResetRaceDisplayState();
    // Recording capacity is set only for live races, one slot per viewport.
    if (g_demoMode == DEMO_NONE)
        SetRecordingCapacity(g_numViewports);
    SelectCDTrack();
    NetResetRaceState();
    InitRaceStart();
    // Every slot's moveMode is seeded from its yaw after InitRaceStart has placed the racers, so
    // it starts from the grid heading.
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        Racer(i)->moveMode = static_cast<int16_t>(Racer(i)->angleYaw & ANGLE_MASK);
    NetLevelSyncBarrier();
}

void RaceStart() {
    // Restarts the tick count used by the tick limit and the draw interval.
    s_raceTicksRun = 0;
    if (g_demoMode == DEMO_TITLE)
        g_mirrorMode = 0;
    else
        g_mirrorMode = 1 - g_titleLogoAngle / 2048;
    if (g_trackId != TRACK_GLIMAR_EMERALD)
        InitWeather();
    g_renderEnabled = 1;
    g_currentTime = static_cast<int>(g_frameClockNow());
    DebugLog("MAIN GAME LOOP\n");
    g_renderPass = 2;
    // Demos with music on halve the effect volume, keeping it at least 1. The previous value is
    // saved for RestoreDemoVolume, which checks the same two conditions.
    if (g_demoMode != DEMO_NONE) {
        if (g_musicEnabled == 1) {
            g_optSfxVolumeSave = g_optSfxVolume;
            g_optSfxVolume = g_optSfxVolume / 2;
            if (g_optSfxVolume < 1)
                g_optSfxVolume = 1;
            SetAllSoundVolumes();
        }
    } else {
        g_savedDemoMode = 0;
    }
}

// Called with the input words just before each unpaused tick and may rewrite them.
void (*g_raceInputHook)(uint16_t* words) = nullptr;
// When 0, neither ticks nor pause frames draw, though the frame is still flipped.
int g_raceFrameDraws = 1;

int RaceLoopCondition() {
    if (g_raceTickLimit > 0 && s_raceTicksRun >= g_raceTickLimit)
        return 0;
    // The race keeps running after it finishes while a fade is in progress or a network race end
    // is pending. The tick limit overrides all three.
    return g_raceFinished == 0 || g_fadeState != FADE_NONE || NetRaceEndPending();
}

static void StepHuman(int i) {
    if (!net_should_run_physics(i))
        return;
    Trace(RACE_STEP_HUMAN_PHYSICS, i);
    UpdateHumanPlayerPhysics(Racer(i), g_perPlayerInput[i]);
}

static void Sweep(int a, int b) {
    if (!net_should_run_physics(a) || !net_should_run_physics(b))
        return;
    // For example, racers 1 and 3 are traced as 13.
    Trace(RACE_STEP_COLLISION_SWEEP, a * 10 + b);
    SweepPlayerCollision(Racer(a), Racer(b));
}

// Steps 18.1-18.8: physics, positions, collisions, movement and camera selection.
static void RunRacerPhysics() {
    int racers = RacersInRace();
    for (int i = 0; i < racers; i++) {
        if (!net_should_run_physics(i))
            continue;
        Trace(RACE_STEP_WATER_STATE, i);
        UpdatePlayerPhysicsA(Racer(i));
        UpdatePlayerPhysicsB(Racer(i));
        // Lap sectors are tracked only in sub-modes up to SUBMODE_REVERSE.
        if (g_raceSubMode <= SUBMODE_REVERSE) {
            Trace(RACE_STEP_LAP_SECTOR, i);
            UpdatePlayerLapSector(Racer(i));
        }
        if (g_raceType != RACE_TIMEATTACK) {
            Trace(RACE_STEP_ITEM_RESPONSE, i);
            UpdatePlayerAnimation(Racer(i));
        }
    }
    // Race positions are skipped in time attack and tag.
    if (g_raceType != RACE_TIMEATTACK && g_raceSubMode != SUBMODE_TAG) {
        Trace(RACE_STEP_POSITIONS);
        ComputeRacePositions(g_numPlayers);
    }
    // Racer 0 runs the human physics unless the computer is driving it.
    if (!g_computerDrivesRacer0)
        StepHuman(0);
    // Each added human is swept against every lower-numbered one, so four humans give 1+2+3 = 6
    // pairs. Both racers must pass net_should_run_physics.
    if (g_raceType == RACE_MULTIPLAYER) {
        if (racers > 1) {
            StepHuman(1);
            Sweep(0, 1);
        }
        if (racers > 2) {
            StepHuman(2);
            Sweep(0, 2);
            Sweep(1, 2);
        }
        if (racers > 3) {
            StepHuman(3);
            Sweep(0, 3);
            Sweep(1, 3);
            Sweep(2, 3);
        }
    } else if (IsOrdinaryTimeAttack() && g_ghostDataExists && racers > 1) {
        // The ghost runs on the human physics from its recorded words.
        Trace(RACE_STEP_HUMAN_PHYSICS, 1);
        UpdateHumanPlayerPhysics(Racer(1), g_perPlayerInput[1]);
    }
    // The rival handling and the five-racer update are mutually exclusive; the rival check wins.
    if (g_raceOrder[0] == 1) {
        Trace(RACE_STEP_RIVAL);
        PostRaceHandling2P();
    } else if (g_numPlayers == 5) {
        Trace(RACE_STEP_FIVE_RACERS);
        Update5PlayerRacePhysics();
    }
    // Only racers that own a viewport move here: min(viewports capped to 4, racers in race).
    int viewportRacers = CapToViewports(g_numViewports);
    if (viewportRacers > racers)
        viewportRacers = racers;
    for (int i = 0; i < viewportRacers; i++) {
        if (!net_should_run_physics(i))
            continue;
        Trace(RACE_STEP_MOVEMENT, i);
        UpdatePlayerMovement(Racer(i));
    }
    // The ghost in a two-racer time attack always moves here, whether or not it has a viewport.
    if (IsOrdinaryTimeAttack() && g_numPlayers == 2) {
        Trace(RACE_STEP_MOVEMENT, 1);
        UpdatePlayerMovement(Racer(1));
    }
    // Camera controls respond only in live races and once the countdown is over.
    if (g_demoMode == DEMO_NONE && g_introCountdown <= 0) {
        Trace(RACE_STEP_CAMERA_CONFIG, 0);
        UpdateCameraConfig(&g_camStateTable[0], g_perPlayerInput[0]);
        if (g_raceType == RACE_MULTIPLAYER) {
            int cams = CapToViewports(g_numPlayers);
            for (int c = 1; c < cams; c++) {
                Trace(RACE_STEP_CAMERA_CONFIG, c);
                UpdateCameraConfig(&g_camStateTable[c], g_perPlayerInput[c]);
            }
        }
    }
}

static void BuildCameras() {
    Trace(RACE_STEP_CAMERAS);
    if (g_raceType == RACE_SPECIAL) {
        // The rival introduction follows racer 2.
        BuildCameraView(Racer(2), &g_camStateTable[0], &g_viewportConfigArray[0], &g_camStateTable[0]);
        SetViewportClipRect(&g_viewportConfigArray[0]);
        g_currentRenderCam = &g_viewportConfigArray[0];
    } else if (IsNetworkRace()) {
        // A network race builds only this machine's viewport.
        BuildCameraViewForViewport(LocalViewport());
    } else {
        int views = CapToViewports(g_numHumans);
        for (int vp = 0; vp < views; vp++) {
            // Demos use fly-over cameras along the waypoint table instead of the racers' own
            // cameras.
            if (g_demoMode != DEMO_NONE)
                UpdateFlyoverCamera(Racer(vp), &g_camStateTable[vp], &g_viewportConfigArray[vp],
                                    g_waypointTablePtr, vp);
            else
                BuildCameraViewForViewport(vp);
        }
    }
}

void RunRaceTick(const uint16_t* inputWords, int drawFrame) {
    s_raceTicksRun++;
    // The copy is skipped when the caller passes the global buffer itself, because copying a
    // buffer onto itself is not allowed.
    if (inputWords && inputWords != g_perPlayerInput)
        memcpy(g_perPlayerInput, inputWords, sizeof(g_perPlayerInput));

    // The replay commentary starts when the intro timer reaches 30.
    if (g_demoMode == DEMO_REPLAY && g_introTimer == 30) {
        Trace(RACE_STEP_REPLAY_VOICE);
        ReplayVoice_Start();
    }
    g_processedObjectCount = 0;
    g_visibleObjectCount = 0;
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        Racer(i)->renderEnabled = 1;

    Trace(RACE_STEP_COMPLETION);
    CheckRaceCompletion();

    Trace(RACE_STEP_WEATHER);
    if (g_trackId != TRACK_GLIMAR_EMERALD)
        UpdateWeatherEffects();
    UpdateWeather();

    if (IsOrdinaryTimeAttack() && g_guideToggle == 1 && g_trackId != TRACK_GLIMAR_EMERALD) {
        Trace(RACE_STEP_TA_PARTICLES);
        SpawnTAParticles();
    }

    g_emeraldSineOffX = (g_emeraldSineOffX + 77) & ANGLE_MASK;
    g_emeraldSineOffY = (g_emeraldSineOffY + 182) & ANGLE_MASK;
    g_emeraldSineOffZ = (g_emeraldSineOffZ + 115) & ANGLE_MASK;

    // A non-zero post-race camera mode freezes racer physics, while animation, particles and the
    // world keep updating.
    if (g_postRaceCameraMode == 0)
        RunRacerPhysics();

    int racers = RacersInRace();
    for (int i = 0; i < racers; i++) {
        Trace(RACE_STEP_ANIMATION, i);
        TickPlayerAnimation(Racer(i));
    }
    Trace(RACE_STEP_NET_INTERP);
    NetInterpApply();
    Trace(RACE_STEP_PARTICLES);
    // Racer 0 gets flag 1 and every other racer 0.
    SpawnPlayerParticleEffects(Racer(0), 1);
    for (int i = 1; i < racers; i++)
        SpawnPlayerParticleEffects(Racer(i), 0);
    if (g_postRaceCameraMode == 0) {
        Trace(RACE_STEP_FOOT_SHADOWS);
        SpawnFootShadows();
    }

    Trace(RACE_STEP_TRACK_OBJECTS);
    UpdateTrackObjects(g_collectEffectBuf);
    UpdateMissiles();
    Trace(RACE_STEP_TRACK_WORLD);
    UpdateTrackWorld();
    AnimateTrackObjects();
    UpdatePlayfieldGridPositions();
    if (g_raceType != RACE_TIMEATTACK && g_postRaceCameraMode == 0) {
        Trace(RACE_STEP_RACE_OBJECTS);
        UpdateRaceObjects();
        UpdateRaceRings();
    }

    // Cameras are built after all world and racer updates, so each view matches this tick's
    // positions.
    BuildCameras();

    if (g_trackId != TRACK_GLIMAR_EMERALD) {
        Trace(RACE_STEP_WEATHER_COUNTERS);
        UpdateWeatherCounters();
        if (IsNetworkRace()) {
            SpawnOtherParticle(LocalViewport());
        } else {
            int views = CapToViewports(g_numHumans);
            for (int vp = 0; vp < views; vp++)
                SpawnOtherParticle(vp);
        }
    }

    // Ring counts are capped at 999.
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        if (Racer(i)->ringCount > 999)
            Racer(i)->ringCount = 999;

    Trace(RACE_STEP_FRAME_TIMERS);
    UpdateFrameTimers();
    // Drawing happens before the lap counter update.
    if (drawFrame) {
        Trace(RACE_STEP_DRAW);
        RenderHUD();
    }
    Trace(RACE_STEP_LAP_COUNTER);
    UpdateLapCounter(1);
}

static void RestoreDemoVolume() {
    if (g_demoMode != DEMO_NONE && g_musicEnabled == 1) {
        g_optSfxVolume = g_optSfxVolumeSave;
        SetAllSoundVolumes();
    }
}

// Steps 25-27: present the frame, send this machine's state, hold the frame rate.
static void EndFrame_() {
    Trace(RACE_STEP_FLIP);
    // Only drawn ticks are presented. Paused frames also pass here, and since the tick count does
    // not move while paused, they follow the last tick's choice.
    if (DrawThisTick())
        FlipD3D();
    g_totalFrames2++;
    // The host sends its host data once the game has started. Every session member sends client
    // data.
    if (g_netSessionActive) {
        if (g_netGameStarted)
            SendNetworkHostData();
        SendNetworkClientData();
    }
    Trace(RACE_STEP_FRAME_CAP);
    WaitForFrameCap();
}

// The start key opens the pause menu outside the countdown, fades, demos and the post-race
// camera; while paused the menu runs and its choice resumes, restarts or quits.
static void RunPauseInput() {
    // RunPauseMenu's result: 1 resumes, and 2 or 3 fade out over 16 and mark restart or quit.
    // RunRaceFrame acts on that once the screen is black.
    int r = RunPauseMenu();
    if (r == 1) {
        g_isPaused = 0;
        g_pauseLatch = 1;   // holding start after resuming does not pause again
    } else if (r == 2 || r == 3) {
        StartFadeOut(16);
        g_exitRaceFlag = 1;
        g_raceResult = r == 2 ? RACE_RESULT_RESTART : RACE_RESULT_QUIT;
    }
}

void UpdatePauseInput() {
    // Start pauses only on a fresh press outside fades, the countdown, demos and the post-race
    // camera. The latch stays set while start is held and clears on release.
    int start = (g_combinedInputState & INPUT_START) != 0;
    if (start && !g_isPaused && !g_pauseLatch && g_fadeState == FADE_NONE && g_introCountdown <= 0 &&
        g_demoMode == DEMO_NONE && g_postRaceCameraMode == 0) {
        PlaySoundEffect(0, 0, 0);
        StopAmbientSounds();
        g_isPaused = 1;
        g_pauseLatch = 1;
        RunPauseInput();
    } else if (g_isPaused) {
        RunPauseInput();
    } else if (!start && g_pauseLatch == 1) {
        g_pauseLatch = 0;
    }
}

int RunRaceFrame() {
    platform_pump_events();
    memcpy(g_diKeyboardState, platform_keystate(), sizeof(g_diKeyboardState));
    g_netFrameCounter++;

    // Start state 1 runs the host update; any other state runs the client update.
    if (g_netSessionActive) {
        if (g_netGameStartState == 1)
            UpdateNetworkHost();
        else
            UpdateNetworkClient();
    }

    g_currentTime = static_cast<int>(g_frameClockNow());
    ReplayVoice_Tick();
    SFX_DuckTick();
    if (g_fadeState != FADE_NONE)
        UpdateFade();

    Trace(RACE_STEP_INPUT);
    // In a network game the racers' words come from the network layer. They are saved around
    // ReadInput and restored afterwards, and during the countdown they are masked with
    // INPUT_COUNTDOWN_MASK.
    if (g_netSessionActive && g_isNetworkGame) {
        // The network layer supplies the racers' words; ReadInput only feeds the menus.
        uint16_t kept[4];
        memcpy(kept, g_perPlayerInput, sizeof(kept));
        ReadInput();
        memcpy(g_perPlayerInput, kept, sizeof(kept));
        if (g_introCountdown > 0)
            for (int k = 0; k < 4; k++)
                g_perPlayerInput[k] &= INPUT_COUNTDOWN_MASK;
    } else {
        ReadInput();
    }

    UpdateGameLogic();

    // Pause handling and per-player input run only when offline.
    if (!g_netSessionActive && !g_isNetworkGame) {
        UpdatePauseInput();
        UpdatePerPlayerInput();
    }

    // After a disconnect the frame waits for the fade to reach black, then reloads the menu scene
    // and music and leaves the race.
    if (g_netDisconnectFlag && g_fadeLevel == FADE_LEVEL_BLACK) {
        StopCD();
        StopAmbientSounds();
        InitOptionStuff();
        SelectCDTrack();
        g_netSessionActive = 0;
        g_isNetworkGame = 0;
        return RACE_EXIT_NETWORK_DROPPED;
    }

    if (g_demoMode != DEMO_NONE && g_fadeState == FADE_NONE) {
        // A demo ends on input bit 0x08 when not paused or latched, or when a title demo has used
        // up its recorded frames. Either case starts a fade out over 12.
        int startPressed = (g_inputBits & 0x08) && !g_isPaused && !g_pauseLatch;
        int demoRanOut = g_demoMode == DEMO_TITLE && g_ghostReadIndex >= g_ghostMaxFrames;
        if (startPressed || demoRanOut) {
            g_raceResult = RACE_RESULT_ENDED;
            StartFadeOut(12);
        }
    }

    // Leaves only once the fade has reached black, with the demo's effect volume restored.
    if (g_raceResult == RACE_RESULT_ENDED && g_fadeLevel == FADE_LEVEL_BLACK) {
        StopCD();
        StopAmbientSounds();
        RestoreDemoVolume();
        return g_demoMode == DEMO_TITLE ? RACE_EXIT_TITLE_DEMO : RACE_EXIT_REPLAY;
    }

    g_polyCount = 0;

    // While paused, a restart or quit choice returns once the fade reaches black. Until then the
    // frame is redrawn without advancing the race.
    if (g_isPaused) {
        if (g_fadeLevel == FADE_LEVEL_BLACK) {
            StopCD();
            if (g_raceResult == RACE_RESULT_RESTART)
                return RACE_FRAME_RESTART;
            if (g_raceResult == RACE_RESULT_QUIT)
                return RACE_EXIT_QUIT;
        } else if (g_raceFrameDraws) {
            Trace(RACE_STEP_DRAW);
            RenderHUD();
        }
    } else {
        if (g_raceInputHook)
            g_raceInputHook(g_perPlayerInput);
        // The +1 accounts for RunRaceTick incrementing the tick count on entry, so this picks the
        // same ticks as DrawThisTick.
        RunRaceTick(g_perPlayerInput,
                    g_raceFrameDraws && (g_raceDrawInterval <= 1 || (s_raceTicksRun + 1) % g_raceDrawInterval == 0));
    }

    // Runs on paused frames too, so the frame cap and network sends keep going.
    EndFrame_();
    return RACE_FRAME_CONTINUE;
}

int RunRace(int entry) {
    StageProbeRace(1);
    // Waiting after swap is enabled only for the duration of the race and switched off again
    // before returning.
    R_SetWaitAfterSwap(1);
    for (;;) {
        if (entry == RACE_ENTRY_SETUP)
            RaceSetup();
        RaceStart();
        // Stays FINISHED when RaceLoopCondition ends the loop itself. A restart goes back through
        // the full setup; any other result returns.
        int result = RACE_EXIT_FINISHED;
        while (RaceLoopCondition()) {
            int r = RunRaceFrame();
            if (r == RACE_FRAME_CONTINUE)
                continue;
            result = r;
            break;
        }
        if (result == RACE_FRAME_RESTART) {
            entry = RACE_ENTRY_SETUP;
            continue;
        }
        // The sounds are stopped here only for a normal finish; the other exits stop them before
        // they return.
        if (result == RACE_EXIT_FINISHED) {
            StopAmbientSounds();
            StopCD();
        }
        StageProbeRace(0);
        R_SetWaitAfterSwap(0);
        return result;
    }
}
