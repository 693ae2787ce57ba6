// The library's messages: one sink with levels, the default sink on the
// standard streams, the error record, and per-element detail summed up.

#include "LorandixMessages.h"
#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "MeshReconstruction.h"
#include "Messages.h"
#include "OpenMeshMessages.h"
#include "SurfaceFixtures.h"
#include "vtkIsotropicMetricForClustering.h"
#include "vtkSurface.h"
#include "vtkSurfaceClustering.h"
#include "vtkVerticesProcessing.h"
#include "vtkVerticesProcessing.txx"

#include <gtest/gtest.h>

#include <OpenMesh/Core/System/omstream.hh>

#include <vtkIntArray.h>
#include <vtkNew.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Level = LorandixMessageLevel;
using Message = std::pair<Level, std::string>;

// Installs a sink that keeps every message it gets, and a message level, for
// the life of a test; the defaults come back afterwards.
class RecordedMessages
{
public:
  explicit RecordedMessages(Level mostDetailed = Level::Progress)
    : PreviousLevel(setLorandixMessageLevel(mostDetailed))
  {
    // The level is set in the member initializer, so the level in force before the test is
    // captured first. setLorandixMessageSink likewise hands back the sink it replaces, which the
    // destructor puts back. The lock is needed because the library may call the sink from threads
    // other than the test's own.
    this->Previous = setLorandixMessageSink([this](Level level, const std::string& text) {
      const std::lock_guard<std::mutex> adding(this->Lock);
      this->Messages.emplace_back(level, text);
    });
  }

  // Restores whatever the constructor replaced, including an empty sink, which stands for the
  // default one. Because it runs at the end of each scope, every loop pass or block starts again
  // from the defaults.
  ~RecordedMessages()
  {
    setLorandixMessageSink(this->Previous);
    setLorandixMessageLevel(this->PreviousLevel);
  }

  // Returns a copy taken under the lock, so callers can scan it while other threads keep adding
  // messages.
  std::vector<Message> Received()
  {
    const std::lock_guard<std::mutex> reading(this->Lock);
    return this->Messages;
  }

  // Matches a substring anywhere in a message, not the whole text. For example, "complex\n" counts
  // every message that ends with those characters.
  std::size_t Count(const std::string& part)
  {
    const std::vector<Message> received = this->Received();
    return std::count_if(received.begin(), received.end(),
      [&](const Message& message) { return message.second.find(part) != std::string::npos; });
  }

private:
  Level PreviousLevel;
  LorandixMessageSink Previous;
  std::mutex Lock;
  std::vector<Message> Messages;
};

// Posts one message at each of the five levels, from most severe to most detailed, in the same
// order as the expected list in the test below.
void postOneOfEach()
{
  lorandix::printError("an error\n");
  lorandix::printWarning("a warning\n");
  lorandix::printMessage("a fact\n");
  lorandix::printProgress("a step\n");
  lorandix::printDetail("an element\n");
}

TEST(MessageSink, ReceivesTheMessagesOfTheLevelsShown)
{
  const std::vector<Message> everything = { { Level::Error, "an error\n" },
    { Level::Warning, "a warning\n" }, { Level::Info, "a fact\n" }, { Level::Progress, "a step\n" },
    { Level::Detail, "an element\n" } };
  struct Case
  {
    Level mostDetailed;
    std::size_t received;
  };
  // The levels are ordered, so each level receives a prefix of the five messages: Error gets 1,
  // Warning 2, Progress 4 (Info and Progress both included), and Detail all 5.
  for (const Case& c : { Case{ Level::Error, 1 }, Case{ Level::Warning, 2 },
         Case{ Level::Progress, 4 }, Case{ Level::Detail, 5 } })
  {
    RecordedMessages recorded(c.mostDetailed);
    postOneOfEach();
    const std::vector<Message> expected(everything.begin(), everything.begin() + c.received);
    EXPECT_EQ(recorded.Received(), expected) << lorandixMessageLevelName(c.mostDetailed);
    // messageShown reports the current filter, so Detail counts as shown only when Detail itself
    // is the chosen level.
    EXPECT_EQ(lorandix::messageShown(Level::Detail), c.mostDetailed == Level::Detail);
  }
  EXPECT_EQ(getLorandixMessageLevel(), Level::Progress) << "the default level comes back";
}

TEST(MessageSink, AHostSinkTakesEverythingAndTheStandardStreamsGetNothing)
{
  // Both streams are captured outside the scope, so anything the default sink wrote before or
  // after the host sink was installed would show up.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    RecordedMessages recorded(Level::Detail);
    postOneOfEach();
    EXPECT_EQ(recorded.Received().size(), 5u);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// OpenMesh's own streams reach the sink too: its errors as warnings (the job
// that called it decides whether they failed it), so that --quiet silences them.
TEST(MessageSink, OpenMeshStreamsGoThroughTheSink)
{
  // The routing is installed before the capture. Without it, OpenMesh would write straight to the
  // standard streams and the empty-capture checks would fail.
  lorandix::routeOpenMeshMessages();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    RecordedMessages recorded(Level::Detail);
    omerr() << "an OpenMesh error" << std::endl;
    omout() << "an OpenMesh fact" << std::endl;
    omlog() << "an OpenMesh log line" << std::endl;
    const std::vector<Message> expected = { { Level::Warning, "an OpenMesh error\n" },
      { Level::Info, "an OpenMesh fact\n" }, { Level::Detail, "an OpenMesh log line\n" } };
    EXPECT_EQ(recorded.Received(), expected);
  }
  {
    // At the Error level, an omerr line, which arrives as a Warning, is filtered out before it
    // reaches the sink.
    RecordedMessages recorded(Level::Error);
    omerr() << "left out when only errors are shown" << std::endl;
    EXPECT_TRUE(recorded.Received().empty());
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(MessageSink, TheDefaultSinkWritesErrorsAndWarningsToStandardErrorTheRestToStandardOutput)
{
  const Level previous = setLorandixMessageLevel(Level::Detail);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  postOneOfEach();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // The level is put back before the checks run, so a failing expectation does not leave Detail in
  // force for later tests.
  setLorandixMessageLevel(previous);
  EXPECT_EQ(out, "a fact\na step\nan element\n");
  EXPECT_EQ(err, "an error\na warning\n");
}

TEST(MessageSink, GivesBackTheSinkItReplaces)
{
  int calls = 0;
  const LorandixMessageSink counting = [&calls](Level, const std::string&) { ++calls; };
  EXPECT_FALSE(setLorandixMessageSink(counting)) << "the default sink is given back as empty";
  // Info is shown at the default Progress level, so this is the first call. The direct call
  // through the returned sink is the second; a total of 2 proves the sink given back is the
  // counting one.
  lorandix::printMessage("one\n");
  // Installing an empty sink also puts the default back for the tests that follow.
  const LorandixMessageSink replaced = setLorandixMessageSink(LorandixMessageSink());
  ASSERT_TRUE(replaced);
  replaced(Level::Info, "two\n");
  EXPECT_EQ(calls, 2);
}

TEST(MessageSink, AThrowingSinkDoesNotReachTheCaller)
{
  const LorandixMessageSink previous =
    setLorandixMessageSink([](Level, const std::string&) { throw std::runtime_error("host"); });
  // printError must absorb the sink's exception rather than let it propagate.
  EXPECT_NO_THROW(lorandix::printError("lost\n"));
  setLorandixMessageSink(previous);
}

TEST(MessageSink, EveryMessageArrivesWhileThreadsPostAndTheSinkIsReplaced)
{
  // Atomic, because both posting threads call the sink at the same time.
  std::atomic<int> received{ 0 };
  const auto counting = [&received](Level, const std::string&) { ++received; };
  const LorandixMessageSink previous = setLorandixMessageSink(counting);
  constexpr int perThread = 20000;
  auto post = [] {
    for (int i = 0; i < perThread; ++i)
    {
      lorandix::printMessage("line " + std::to_string(i) + "\n");
    }
  };
  std::thread first(post);
  std::thread second(post);
  // The sink is replaced by an identical one while both threads post. A final count of 2 × 20000
  // shows that no message was lost or doubled during a swap.
  for (int swap = 0; swap < 2000; ++swap)
  {
    setLorandixMessageSink(counting);
  }
  first.join();
  second.join();
  setLorandixMessageSink(previous);
  EXPECT_EQ(received.load(), 2 * perThread);
}

TEST(ScopedErrorRecord, KeepsTheErrorsOfItsThreadWhateverTheSinkAndLevel)
{
  RecordedMessages recorded(Level::Error);
  // The record keeps only Error texts posted on this thread. The warning, the lower levels and the
  // other thread's error must all stay out of it.
  lorandix::ScopedErrorRecord record;
  postOneOfEach();
  std::thread([] { lorandix::printError("another thread's error\n"); }).join();
  EXPECT_EQ(record.Text(), "an error\n");
}

// A cube's record with two faces a triangle mesh cannot take: the conversion
// skips them, says how many in one line, and names each only when detail is asked.
TEST(MessageSink, PerElementDetailIsSummedUpUnlessDetailIsAsked)
{
  Tessarq record = fixtures::cube();
  // These two added faces bring the cube's record to the 14 faces named in the summary line. The
  // first face repeats vertex 0.
  record.faces.push_back({ 0, 0, 1 });
  record.faces.push_back({ 0, 1, 8 });
  for (const Level level : { Level::Progress, Level::Detail })
  {
    RecordedMessages recorded(level);
    TriMesh mesh;
    lorandix::tessarqToTriMesh(record, mesh);
    // Each skipped face gets its own line ending in "complex\n", and only at Detail. The one
    // summary line appears at both levels.
    EXPECT_EQ(recorded.Count("complex\n"), level == Level::Detail ? 2u : 0u);
    EXPECT_EQ(recorded.Count("2 of the record's 14 faces"), 1u);
  }
}

using VertexClustering = vtkVerticesProcessing<vtkSurfaceClustering<vtkIsotropicMetricForClustering>>;

// A grid's 25 vertices all start in the first of 5 clusters: nothing can
// reach the other four, which stay empty through every loop of the run.
TEST(MessageSink, EmptyClustersAreOneLineOfARunUnlessDetailIsAsked)
{
  vtkSmartPointer<vtkSurface> grid = fixtures::surfaceOf<vtkSurface>(fixtures::grid(4, 4));
  for (const Level level : { Level::Progress, Level::Detail })
  {
    RecordedMessages recorded(level);
    vtkSmartPointer<VertexClustering> clustering;
    // New returns an owned reference; TakeReference adopts it without adding a second one.
    clustering.TakeReference(VertexClustering::New());
    clustering->SetInput(grid);
    clustering->SetNumberOfClusters(5);
    // One entry per point, all set to cluster 0, so the initial clustering puts every vertex in
    // the first cluster.
    vtkNew<vtkIntArray> start;
    start->SetNumberOfValues(grid->GetNumberOfPoints());
    start->FillValue(0);
    clustering->SetInitialClustering(start);
    clustering->ProcessClustering();
    EXPECT_EQ(recorded.Count("4 clusters are empty"), 1u) << lorandixMessageLevelName(level);
    // At Detail the per-cluster line may repeat once per loop, so the test asks only for at least
    // one.
    const std::size_t perCluster = recorded.Count("Cluster 1 is empty!\n");
    if (level == Level::Detail)
    {
      EXPECT_GE(perCluster, 1u);
    }
    else
    {
      EXPECT_EQ(perCluster, 0u);
    }
  }
}
}
