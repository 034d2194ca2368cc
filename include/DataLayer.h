#pragma once

// Makes the data layer ready for every command: settings, the per-user directory
// service and the file manager, which lists the archives it opens.
void startDataLayer();

// Releases the per-user directory service; the file manager lives until process exit.
void shutdownDataLayer();
