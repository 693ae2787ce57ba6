#ifndef LORANDIX_TESTS_SOAKRUNS_H
#define LORANDIX_TESTS_SOAKRUNS_H

// Many jobs in one process, for the soak benchmark and its short version in
// the suite. Each run builds its input, runs the job and lets everything go,
// so that what a run leaves behind (engine state, toolkit objects, a result
// kept by mistake) shows as resident memory that grows run after run. Some
// runs fail or are refused on purpose: what a failed run allocated must go
// too.

#include "JobMemory.h"
#include "RebuildJobs.h"
#include "ReconstructionJobs.h"

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <unistd.h>

#include <array>
#include <cstdio>

namespace soak
{
/** The process's resident memory now, in megabytes. */
inline double residentMegabytes()
{
  unsigned long long pages[2] = { 0, 0 };
  if (FILE* statm = std::fopen("/proc/self/statm", "r"))
  {
    if (std::fscanf(statm, "%llu %llu", &pages[0], &pages[1]) != 2)
    {
      pages[1] = 0;
    }
    std::fclose(statm);
  }
  return static_cast<double>(pages[1]) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
    (1024.0 * 1024.0);
}

inline vtkSmartPointer<vtkPolyData> sphere(int resolution)
{
  vtkNew<vtkSphereSource> source;
  source->SetRadius(1.0);
  source->SetThetaResolution(resolution);
  source->SetPhiResolution(resolution);
  source->Update();
  return source->GetOutput();
}

// Three triangles around a ridge: no closed surface follows them.
inline vtkSmartPointer<vtkPolyData> fan()
{
  vtkNew<vtkPoints> points;
  for (const auto& p : { std::array<double, 3>{ 0, 0, 0 }, { 1, 0, 0 }, { 0.5, 1, 0 },
         { 0.5, -1, 0 }, { 0.5, 0, 1 } })
  {
    points->InsertNextPoint(p.data());
  }
  vtkNew<vtkCellArray> faces;
  for (const auto& f : { std::array<vtkIdType, 3>{ 0, 1, 2 }, { 1, 0, 3 }, { 0, 1, 4 } })
  {
    faces->InsertNextCell(3, f.data());
  }
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  surface->SetPoints(points);
  surface->SetPolys(faces);
  return surface;
}

/**
 * One Poisson reconstruction of a small sphere at depth 5. Every fifth run
 * has too small a memory budget and is refused; every seventh gets a fan of
 * three triangles, whose reconstruction does not follow it and fails. True
 * when the run ended as it should.
 */
inline bool runReconstruction(int run)
{
  lorandix::PoissonJobSettings settings;
  settings.depth = 5;
  if (run % 5 == 4)
  {
    settings.maxMemory = 0.001;
    return lorandix::poissonJob(sphere(16), settings).status == lorandix::JobStatus::Refused;
  }
  if (run % 7 == 6)
  {
    return lorandix::poissonJob(fan(), settings).status == lorandix::JobStatus::Failed;
  }
  return lorandix::poissonJob(sphere(16 + run % 4), settings).ok();
}

/**
 * One remeshing of a small sphere to 60 vertices. Every tenth run asks for
 * more vertices than its memory budget allows and is refused. True when the
 * run ended as it should.
 */
inline bool runRemeshing(int run)
{
  auto input = vtkSmartPointer<vtkSurface>::New();
  input->CreateFromPolyData(sphere(14 + run % 3));
  lorandix::RemeshJobSettings settings;
  settings.remeshing.vertices = 60;
  if (run % 10 == 9)
  {
    settings.remeshing.vertices = 1000000;
    settings.maxMemory = 1.0;
    return lorandix::remeshJob(input, settings).status == lorandix::JobStatus::Refused;
  }
  return lorandix::remeshJob(input, settings).ok();
}
}

#endif
