#pragma once

// The conversion engine's whole public interface.
#include "engine/app_paths.h"
#include "engine/batch_planning.h"
#include "engine/cover_discovery.h"
#include "engine/encoding_run.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/info_panel.h"
#include "engine/preview_still.h"
#include "engine/profiles.h"
#include "engine/song_tags.h"
#include "engine/standard_cover.h"
#include "engine/work_area.h"
