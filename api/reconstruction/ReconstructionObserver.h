#ifndef LORANDIX_RECONSTRUCTIONOBSERVER_H
#define LORANDIX_RECONSTRUCTIONOBSERVER_H

// The observer of a reconstruction's stages: the pipeline reports to it, and
// a host hands one to the recon job to follow a run. Installed for hosts.

#include <string>

namespace lorandix
{
/**
 * Follows a reconstruction: each stage reports its time when it ends, and
 * long stages report progress while they run.
 */
class ReconstructionObserver
{
public:
  virtual ~ReconstructionObserver() = default;

  /**
   * One of "subdivision", "density", "clustering", "triangulation",
   * "non-manifold clean-up", "normals", "Poisson", "component filter",
   * "decimation", with its duration in seconds.
   */
  virtual void StageDone(const std::string& stage, double seconds) = 0;

  /** Progress inside a long stage, e.g. "clustering" and "loop 12". */
  virtual void Progress(const std::string& stage, const std::string& detail) = 0;
};
}

#endif
