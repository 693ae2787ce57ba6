#ifndef LORANDIX_POISSON_SPARSEMATRIX_H
#define LORANDIX_POISSON_SPARSEMATRIX_H

/**
 * SparseMatrix: rows of (column, value) entries, and SparseSymmetricMatrix,
 * which stores only half of a symmetric matrix, with the conjugate-gradient
 * solver of the Laplacian systems.
 *
 * Row entries come from ordinary allocation or, when the calling thread's
 * switch says so, from its block allocator: the solver builds one matrix
 * per depth or block and discards it by rolling the allocator back, without
 * freeing rows one by one.
 */

#include "Allocator.h"

#include <cmath>
#include <new>
#include <vector>

namespace poisson
{
template <class T>
struct MatrixEntry
{
  int N = -1;
  T Value = 0;
};

template <class T>
class SparseMatrix
{
public:
  /**
   * Blocks the row entries come from when UseAlloc is on. Both belong to the
   * calling thread, as a solve runs on one thread.
   */
  static inline thread_local Allocator<MatrixEntry<T>> EntryAllocator;
  static inline thread_local bool UseAlloc = false;

  /** Switches row entries to blocks of blockSize (0: ordinary allocation). */
  static void SetAllocator(int blockSize)
  {
    if (blockSize > 0)
    {
      UseAlloc = true;
      EntryAllocator.set(blockSize);
    }
    else
    {
      UseAlloc = false;
    }
  }

  int rows = 0;
  std::vector<int> rowSizes;
  std::vector<MatrixEntry<T>*> m_ppElements;

  SparseMatrix() = default;
  SparseMatrix(const SparseMatrix&) = delete;
  SparseMatrix& operator=(const SparseMatrix&) = delete;
  virtual ~SparseMatrix() { this->Resize(0); }

  /** Empties the matrix and gives it r empty rows. */
  void Resize(int r)
  {
    if (!UseAlloc)
    {
      for (int i = 0; i < this->rows; ++i)
      {
        delete[] this->m_ppElements[i];
      }
    }
    this->rows = r;
    this->rowSizes.assign(r, 0);
    this->m_ppElements.assign(r, nullptr);
  }

  /**
   * Gives row `row` room for count entries (column -1, value 0). Throws
   * std::bad_alloc when they cannot be obtained.
   */
  void SetRowSize(int row, int count)
  {
    MatrixEntry<T>* entries = nullptr;
    if (UseAlloc)
    {
      entries = count ? EntryAllocator.newElements(count) : nullptr;
    }
    else
    {
      delete[] this->m_ppElements[row];
      this->m_ppElements[row] = nullptr;
      this->rowSizes[row] = 0;
      entries = count ? new (std::nothrow) MatrixEntry<T>[count] : nullptr;
    }
    if (count && !entries)
    {
      throw std::bad_alloc();
    }
    this->m_ppElements[row] = entries;
    this->rowSizes[row] = count;
  }
};

template <class T>
class SparseSymmetricMatrix : public SparseMatrix<T>
{
public:
  /**
   * y = M x for the symmetric matrix of which each row stores half: an entry
   * (i, j, v) adds v x[j] to y[i] and v x[i] to y[j], so a diagonal entry is
   * stored with half its value.
   */
  void Multiply(const std::vector<double>& x, std::vector<double>& y) const
  {
    y.assign(this->rows, 0.0);
    for (int i = 0; i < this->rows; ++i)
    {
      for (int j = 0; j < this->rowSizes[i]; ++j)
      {
        const MatrixEntry<T>& e = this->m_ppElements[i][j];
        y[i] += e.Value * x[e.N];
        y[e.N] += e.Value * x[i];
      }
    }
  }

  /**
   * Conjugate gradients on M x = b from x = 0 (reset) or from the given x,
   * for at most `iterations` rounds; stops when r . r falls to eps times b . b
   * or the search degenerates. Returns the number of completed rounds (the
   * round that stops does not count). A right-hand side with b . b <= eps
   * gives x = 0 without iterations.
   */
  static int Solve(const SparseSymmetricMatrix& M, const std::vector<double>& b, int iterations,
    std::vector<double>& x, double eps, bool reset);

private:
  static double Dot(const std::vector<double>& a, const std::vector<double>& b)
  {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
      sum += a[i] * b[i];
    }
    return sum;
  }
};

template <class T>
int SparseSymmetricMatrix<T>::Solve(const SparseSymmetricMatrix& M, const std::vector<double>& b,
  int iterations, std::vector<double>& x, double eps, bool reset)
{
  const std::size_t n = b.size();
  if (reset)
  {
    x.assign(n, 0.0);
  }
  std::vector<double> r;
  M.Multiply(x, r);
  for (std::size_t i = 0; i < n; ++i)
  {
    r[i] = b[i] - r[i];
  }
  std::vector<double> d(r);
  std::vector<double> q;
  double rr = Dot(r, r);
  const double bb = Dot(b, b);
  if (bb <= eps)
  {
    x.assign(n, 0.0);
    return 0;
  }
  int done = 0;
  for (; done < iterations; ++done)
  {
    M.Multiply(d, q);
    const double t = Dot(d, q);
    if (std::fabs(t) <= eps)
    {
      break;
    }
    const double alpha = rr / t;
    for (std::size_t i = 0; i < n; ++i)
    {
      r[i] -= alpha * q[i];
    }
    // The step is taken before the convergence test, so that the converged
    // solution is the one returned.
    for (std::size_t i = 0; i < n; ++i)
    {
      x[i] += alpha * d[i];
    }
    const double rrNew = Dot(r, r);
    if (rrNew / bb <= eps)
    {
      break;
    }
    const double beta = rrNew / rr;
    if (beta <= eps)
    {
      break;
    }
    for (std::size_t i = 0; i < n; ++i)
    {
      d[i] = beta * d[i] + r[i];
    }
    rr = rrNew;
  }
  return done;
}
}

#endif
