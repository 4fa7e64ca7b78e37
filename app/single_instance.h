#pragma once

// One running instance per Windows login. On other systems every function does nothing and
// any number of instances may run.

// True when this process may go on; false after the running instance was brought to the front
// and the user was told.
bool acquire_single_instance();

// Restores and raises the running instance's main window and tells the user.
void activate_existing_window();

// Closes the guard's handle, if one is held.
void release_single_instance();
