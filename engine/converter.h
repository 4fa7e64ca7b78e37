#pragma once

// The conversion engine's whole public interface.
#include "engine/app_paths.h"
#include "engine/encoding/converting_output.h"
#include "engine/encoding/encoding_run.h"
#include "engine/encoding/ffmpeg_version.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/frame/info_panel.h"
#include "engine/frame/preview_still.h"
#include "engine/frame/standard_cover.h"
#include "engine/planning/batch_planning.h"
#include "engine/planning/batch_shards.h"
#include "engine/planning/cover_discovery.h"
#include "engine/profiles.h"
#include "engine/songs/song_length.h"
#include "engine/songs/song_tags.h"
#include "engine/work_area.h"
