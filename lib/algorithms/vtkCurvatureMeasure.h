#ifndef LORANDIX_VTKCURVATUREMEASURE_H
#define LORANDIX_VTKCURVATUREMEASURE_H

/**
 * vtkCurvatureMeasure: a curvature indicator, one non-negative value per face
 * or per vertex of a triangle surface, and optionally two principal
 * directions per element.
 *
 * Two computations are offered:
 * - polynomial fitting (the default): around each element, the faces of a
 *   ring or distance neighbourhood are fitted with a height polynomial
 *   (vtkSinglePolynomialMeasure) and the value is sqrt(k1^2 + k2^2) of its
 *   principal curvatures: 0 on a plane, sqrt(2)/R on a sphere of radius R.
 *   The elements are dealt out in turn to the toolkit's worker threads, so
 *   the result does not depend on the number of threads;
 * - normal analysis (faces only, one thread): the spread of the face normals
 *   within RingSize rings of each face, the two smaller eigenvalues of their
 *   area-weighted covariance: 0 on a plane, positive across a crease.
 *
 * Neighbourhoods of fewer than 7 faces and fits without a solution give 0;
 * both are counted (the counts add up over successive runs) and reported
 * after a run. The distance neighbourhood exists for face elements only: with
 * vertex elements the indicator stays 0, with one message. Deleted elements,
 * and faces of fewer than three points, get 0 without being counted.
 *
 * The surface is borrowed, not reference-counted: keep it alive while the
 * measure uses it. The arrays returned belong to the measure and are reused
 * by the next run; take a reference to keep them longer.
 */

#include "lorandix_export.h"

#include <vtkMultiThreader.h>
#include <vtkObject.h>

#include <mutex>

class RenderWindow;
class vtkDataArrayCollection;
class vtkDoubleArray;
class vtkFloatArray;
class vtkIdList;
class vtkPolyData;
class vtkSurface;

class LORANDIX_EXPORT vtkCurvatureMeasure : public vtkObject
{
public:
  static vtkCurvatureMeasure* New();
  vtkTypeMacro(vtkCurvatureMeasure, vtkObject);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** 0: one value per face (default); 1: one value per vertex. */
  vtkSetMacro(ElementsType, int);
  vtkGetMacro(ElementsType, int);

  /** 0: normal analysis; nonzero: polynomial fitting (default 1). */
  vtkSetMacro(ComputationMethod, int);
  vtkGetMacro(ComputationMethod, int);

  /**
   * 1: the faces whose centroids lie within NeighbourhoodSize of the start
   * face's (face elements only); otherwise the faces within RingSize rings
   * (default 0).
   */
  vtkSetMacro(NeighbourhoodComputationMethod, int);
  vtkGetMacro(NeighbourhoodComputationMethod, int);

  /** Number of rings of the ring neighbourhood (default 3). */
  vtkSetMacro(RingSize, int);
  vtkGetMacro(RingSize, int);

  /** Distance of the distance neighbourhood, in the surface's unit (default 0.01). */
  vtkSetMacro(NeighbourhoodSize, double);
  vtkGetMacro(NeighbourhoodSize, double);

  /** The surface to measure; no reference is taken. */
  void SetInputData(vtkSurface* input) { this->Input = input; }
  vtkSurface* GetInput() { return this->Input; }

  /** Nonzero also computes the principal directions (default 1). */
  void SetComputePrincipalDirections(int compute) { this->ComputePrincipalDirections = compute; }
  int GetComputePrincipalDirections() const { return this->ComputePrincipalDirections; }

  /** Nonzero shows the indicator in a window after each run (default 0). */
  void SetDisplay(int display) { this->Display = display; }
  int GetDisplay() const { return this->Display; }

  /** Worker threads of the polynomial fitting; 0 (default): the toolkit's default. */
  void SetNumberOfThreads(int numberOfThreads) { this->NumberOfThreads = numberOfThreads; }
  int GetNumberOfThreads() const { return this->NumberOfThreads; }

  /**
   * Window whose camera the display window shares; borrowed. Without one,
   * the first display window becomes the anchor.
   */
  void SetAnchorRenderWindow(RenderWindow* window) { this->AnchorRenderWindow = window; }
  RenderWindow* GetAnchorRenderWindow() { return this->AnchorRenderWindow; }

  /** The window of the last display, owned by the measure (null before). */
  RenderWindow* GetIndicatorWindow() { return this->IndicatorWindow; }

  /**
   * Runs the computation and returns a new collection: the indicator (one
   * double per element), then, when principal directions are computed, the
   * directions (six floats per element: the direction of the curvature of
   * larger magnitude, then the other, each of length sqrt(|curvature|)).
   * The collection is kept until the next call or the measure's end. Without
   * an input the indicator is empty and an error is reported.
   */
  vtkDataArrayCollection* GetCurvatureIndicator();

  /**
   * New poly-data (owned by the caller) showing the principal directions of
   * the last run: per element, 4 points and 2 lines centred on the vertex
   * (vertex elements) or on the mean of the face's vertices (face elements;
   * deleted faces at the origin), each line of length 0.2 x the mean edge
   * length x the direction's length; the cell scalars hold 0 for the first
   * line of each element and 1 for the second. Empty, with a message, when
   * the last run computed no directions for the current input.
   */
  vtkPolyData* GetPrincipalDirectionsPolyData();

  /** Elements whose fit had no solution, over all runs. */
  int GetNumberOfBadMatrices() const { return this->NumberOfBadMatrices; }

  /** Elements with fewer than 7 faces in their neighbourhood, over all runs. */
  int GetNumberOfSmallNeighbourhoods() const { return this->NumberOfSmallNeighbourhoods; }

protected:
  vtkCurvatureMeasure();
  ~vtkCurvatureMeasure() override;

private:
  vtkCurvatureMeasure(const vtkCurvatureMeasure&) = delete;
  void operator=(const vtkCurvatureMeasure&) = delete;

  void ComputeCurvatureIndicatorWithPolynomialFitting();
  void ComputeCurvatureIndicatorWithNormalAnalysis();

  /** Thread entry: the argument is the threader's vtkMultiThreader::ThreadInfo. */
  static VTK_THREAD_RETURN_TYPE ThreadedCurvatureComputation(void* threadInfo);

  /** Fits the elements thread, thread + numberOfThreads, ... and merges the counters. */
  void MeasureElementsOfThread(int thread, int numberOfThreads);

  vtkIdType GetNumberOfElements();

  /** Sizes the arrays for the elements and zeroes them. */
  void PrepareArrays(vtkIdType numberOfElements);

  /** A new collection of the arrays, replacing the previous one. */
  vtkDataArrayCollection* StoreCollection();

  /** An active vertex, or an active face of at least three points. */
  bool IsMeasurable(vtkIdType element);

  void PrintProgress(vtkIdType element, vtkIdType numberOfElements);
  void PrintCounters();
  void DisplayIndicator();

  /** Where the segments of an element's directions are centred. */
  void GetElementPosition(vtkIdType element, double position[3]);

  double StartTime;
  std::mutex Lock;
  int NumberOfBadMatrices;
  int NumberOfSmallNeighbourhoods;
  int ElementsType;
  int ComputationMethod;
  int ComputePrincipalDirections;
  int NeighbourhoodComputationMethod;
  int RingSize;
  double NeighbourhoodSize;
  vtkFloatArray* PrincipalDirections;
  vtkDoubleArray* Indicator;
  vtkDataArrayCollection* IndicatorCollection;
  RenderWindow* AnchorRenderWindow;
  vtkSurface* Input;
  int NumberOfThreads;
  int Display;
  RenderWindow* IndicatorWindow;
};

#endif
