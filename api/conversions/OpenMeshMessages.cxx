// OpenMesh writes its errors, its output and its log to streams of its own,
// connected to the standard streams. They are connected to the library's
// message sink instead, once, so that a host's sink and the
// program's --quiet reach them like every other message: errors as warnings
// (OpenMesh reports what it could not do; the job that called it says whether
// that failed the job), output as facts, the log as detail.

#include "OpenMeshMessages.h"

#include "Messages.h"

#include <OpenMesh/Core/System/omstream.hh>

#include <iostream>
#include <string>

namespace
{
// A target of one of OpenMesh's streams: every line it receives goes to the
// sink at one level.
struct SinkTarget
{
  lorandix::MessageLevel level;
};

void operator<<(SinkTarget& target, const std::string& text)
{
  lorandix::postMessage(target.level, text);
}

// The targets live in static storage and have nothing to destroy, so they
// outlive every stream of OpenMesh, whose objects live until the process ends.
void connectToSink(OpenMesh::mostream& stream, SinkTarget& target)
{
  for (std::ostream* console : { &std::cout, &std::cerr, &std::clog })
  {
    stream.disconnect(*console);
  }
  stream.connect(target);
}

// Hosts of the shared library, which holds every object, get the streams
// connected when it loads; programs linked with the archive call
// routeOpenMeshMessages themselves.
const bool OpenMeshStreamsConnected = (lorandix::routeOpenMeshMessages(), true);
}

namespace lorandix
{
void routeOpenMeshMessages()
{
  static const bool connected = []
  {
    static SinkTarget errors{ MessageLevel::Warning };
    static SinkTarget output{ MessageLevel::Info };
    static SinkTarget log{ MessageLevel::Detail };
    connectToSink(omerr(), errors);
    connectToSink(omout(), output);
    connectToSink(omlog(), log);
    return true;
  }();
  (void)connected;
}
}
