// The generated images of the engine's internal statements, handed to the shared pool.
//
// Every generated image keyed by an internal statement id (the thread's statements, the
// catalog readers) is registered with the shared pool's image registry, where a thread's
// load (`dsimp2_c`) and the catalog readers look them up. The module registers them when it
// is loaded, before the engine can start; a test that replaced one calls this again.
#pragma once

namespace tavik::images {

void register_internal_images();

}  // namespace tavik::images
