#ifndef LORANDIX_PYTHON_MESSAGESINK_H
#define LORANDIX_PYTHON_MESSAGESINK_H

// The library's messages in Python: records of the `logging` module under the
// logger "lorandix", never text on standard output.

#include <pybind11/pybind11.h>

namespace lorandix
{
namespace python
{
/**
 * Makes Python's logging the library's message sink for as long as the
 * interpreter runs (the default sink comes back at exit). Errors, warnings,
 * facts, progress and detail become records of the levels ERROR, WARNING,
 * INFO, PROGRESS (15) and DEBUG; detail reaches the sink only at the
 * library's Detail level.
 */
void installMessageSink();
}
}

#endif
