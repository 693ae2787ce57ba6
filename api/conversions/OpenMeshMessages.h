#ifndef LORANDIX_OPENMESHMESSAGES_H
#define LORANDIX_OPENMESHMESSAGES_H

namespace lorandix
{
/**
 * Connects OpenMesh's error, output and log streams to the library's message
 * sink (errors as warnings, output as facts, the log as detail), once; later
 * calls do nothing. The shared library does it when it loads.
 */
void routeOpenMeshMessages();
}

#endif
