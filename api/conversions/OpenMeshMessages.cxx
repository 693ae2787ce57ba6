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

void connectToSink(OpenMesh::mostream& stream, lorandix::MessageLevel level)
{
  // The target outlives every stream of OpenMesh, whose objects live until
  // the process ends.
  auto* target = new SinkTarget{ level };
  for (std::ostream* console : { &std::cout, &std::cerr, &std::clog })
  {
    stream.disconnect(*console);
  }
  stream.connect(*target);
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
    connectToSink(omerr(), MessageLevel::Warning);
    connectToSink(omout(), MessageLevel::Info);
    connectToSink(omlog(), MessageLevel::Detail);
    return true;
  }();
  (void)connected;
}
}
