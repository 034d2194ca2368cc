#pragma once

// Makes the data layer ready for a command: the per-user directory service and the file
// manager, which lists the archives it opens (not under -q). The settings come before,
// as the command line's defaults need them; commands call this once their command line
// has been read: a usage error needs no data.
void startDataLayer();

// Releases the per-user directory service; the file manager lives until process exit.
void shutdownDataLayer();
