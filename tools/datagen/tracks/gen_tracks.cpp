// Writes the five generated tracks and the two scenes, each from its course model.
#include "tracks/gen_tracks.h"

#include "gen_fs.h"
#include "tracks/gen_track_ai.h"
#include "tracks/gen_track_course.h"
#include "tracks/gen_track_geometry.h"
#include "tracks/gen_track_map.h"
#include "tracks/gen_track_parallax.h"
#include "tracks/gen_track_terrain.h"
#include "track/track_load.h"

// Each track 1-5 builds its course model once, and that model feeds every file the track gets; the
// first failed write returns 0 at once, skipping all later tracks and the scenes.
int Gen_WriteTracks(const std::string& root) {
    for (int t = 1; t <= 5; t++) {
        GenCourse c;
        Gen_BuildCourse(t, &c);
        GenTerrainInfo info{};
        // Terrain is built ahead of the AI file because Gen_BuildTrackAI reads the face numbering
        // that this call records in info.
        std::vector<uint8_t> ter = Gen_BuildTrackTerrain(c, &info);
        if (!Gen_WriteFile(Gen_Path(root, s_trackBinPaths[t]), Gen_BuildTrackGeometry(c)) ||
            !Gen_WriteFile(Gen_Path(root, s_terPaths[t]), ter) ||
            !Gen_WriteFile(Gen_Path(root, s_aiPaths[t]), Gen_BuildTrackAI(c, info)))
            return 0;
        // Tracks whose map path is null get no map file.
        if (s_mapPaths[t] && !Gen_WriteFile(Gen_Path(root, s_mapPaths[t]), Gen_BuildTrackMap(c)))
            return 0;
        if (!Gen_WritePanoramas(root, t))
            return 0;
    }
    return Gen_WriteFile(Gen_Path(root, TITLE_SCENE_PATH), Gen_BuildSceneGeometry(0)) &&
           Gen_WriteFile(Gen_Path(root, MENU_SCENE_PATH), Gen_BuildSceneGeometry(1));
}
