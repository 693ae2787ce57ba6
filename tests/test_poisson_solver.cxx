// The half-stored symmetric matrix and the conjugate-gradient solver of the
// reconstruction's Laplacian systems.

#include "SparseMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace poisson;

namespace
{
// The dense reference form, a vector of rows of doubles, that the sparse results are checked
// against.
typedef std::vector<std::vector<double>> Dense;

// Stores the lower half of a dense symmetric matrix, the diagonal halved.
void storeHalf(const Dense& a, SparseSymmetricMatrix<float>& m)
{
  const int n = static_cast<int>(a.size());
  m.Resize(n);
  for (int i = 0; i < n; ++i)
  {
    std::vector<MatrixEntry<float>> row;
    for (int j = 0; j <= i; ++j)
    {
      if (a[i][j] != 0)
      {
        MatrixEntry<float> e;
        e.N = j;
        // The product applies each stored entry to its row and to its column, so a diagonal halved
        // here adds back up to its full value. For the 3 x 3 test, rows hold 1, 2, 2 entries, and
        // x = (1, 2, 3) gives 4 + 2 = 6, 1 + 6 + 3 = 10, 2 + 6 = 8.
        e.Value = static_cast<float>(i == j ? a[i][j] / 2 : a[i][j]);
        row.push_back(e);
      }
    }
    m.SetRowSize(i, static_cast<int>(row.size()));
    // SetRowSize must come first: it gives the row its storage, which the copy then fills
    // directly.
    std::copy(row.begin(), row.end(), m.m_ppElements[i]);
  }
}

// Gaussian elimination with partial pivoting.
std::vector<double> solveDense(Dense a, std::vector<double> b)
{
  const int n = static_cast<int>(b.size());
  for (int k = 0; k < n; ++k)
  {
    int pivot = k;
    for (int i = k + 1; i < n; ++i)
    {
      // The largest magnitude at or below row k wins; on a tie the earlier row is kept.
      pivot = std::fabs(a[i][k]) > std::fabs(a[pivot][k]) ? i : pivot;
    }
    std::swap(a[k], a[pivot]);
    std::swap(b[k], b[pivot]);
    for (int i = k + 1; i < n; ++i)
    {
      const double f = a[i][k] / a[k][k];
      // Columns before k are already zero in rows below k, so elimination starts at column k.
      for (int j = k; j < n; ++j)
      {
        a[i][j] -= f * a[k][j];
      }
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(n);
  // Back substitution on the upper triangle left by the elimination.
  for (int i = n - 1; i >= 0; --i)
  {
    double s = b[i];
    for (int j = i + 1; j < n; ++j)
    {
      s -= a[i][j] * x[j];
    }
    x[i] = s / a[i][i];
  }
  return x;
}

// A sparse, diagonally dominant symmetric matrix with float-exact entries.
Dense randomSpd(int n, unsigned seed)
{
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> entry(-8, 8);
  Dense a(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i)
  {
    for (int j = 0; j < i; ++j)
    {
      // Fixed sparsity pattern. Entries are multiples of 1/4 in [-2, 2], so converting them to
      // float loses nothing.
      if ((i + j) % 3 == 0)
      {
        a[i][j] = a[j][i] = entry(random) / 4.0;
      }
    }
  }
  for (int i = 0; i < n; ++i)
  {
    // Starting at 1 puts each diagonal entry 1 above its row's off-diagonal magnitudes. The matrix
    // is then strictly diagonally dominant with a positive diagonal, hence positive definite,
    // which conjugate gradients need.
    double sum = 1;
    for (int j = 0; j < n; ++j)
    {
      sum += j != i ? std::fabs(a[i][j]) : 0;
    }
    a[i][i] = sum;
  }
  return a;
}

class PoissonSolver : public ::testing::Test
{
protected:
  // Puts the allocator back to 0 after every test, so a pool set by one test does not carry into
  // the next.
  void TearDown() override { SparseMatrix<float>::SetAllocator(0); }
};
}

TEST_F(PoissonSolver, HalfStoredDiagonalCountsOnceInTheProduct)
{
  const Dense a = { { 4, 1, 0 }, { 1, 3, 1 }, { 0, 1, 2 } };
  SparseSymmetricMatrix<float> m;
  storeHalf(a, m);
  EXPECT_EQ(m.rowSizes, (std::vector<int>{ 1, 2, 2 }));
  EXPECT_EQ(m.m_ppElements[0][0].Value, 2) << "the diagonal is stored halved";
  std::vector<double> y;
  m.Multiply({ 1, 2, 3 }, y);
  EXPECT_EQ(y, (std::vector<double>{ 6, 10, 8 }));
}

TEST_F(PoissonSolver, ConjugateGradientsMatchTheDenseSolution)
{
  for (bool pooled : { false, true })
  {
    // Runs once with rows in blocks of 64 entries and once with 0, and the same solution is
    // expected from both.
    SparseMatrix<float>::SetAllocator(pooled ? 64 : 0);
    const int n = 40;
    const Dense a = randomSpd(n, 7);
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i)
    {
      b[i] = std::sin(i + 1.0);
    }
    SparseSymmetricMatrix<float> m;
    storeHalf(a, m);
    std::vector<double> x;
    // Allows up to 200 iterations with a tolerance of 1e-20, and true resets x. The result is the
    // number of iterations taken.
    const int iterations = SparseSymmetricMatrix<float>::Solve(m, b, 200, x, 1e-20, true);
    EXPECT_GT(iterations, 0);
    EXPECT_LT(iterations, 200) << "converges before the limit";
    const std::vector<double> expected = solveDense(a, b);
    for (int i = 0; i < n; ++i)
    {
      EXPECT_NEAR(x[i], expected[i], 1e-8) << i;
    }
    // Starting from the solution without reset leaves nothing to do.
    const std::vector<double> start = x;
    // Passing false keeps the converged x as the start, so zero iterations remain.
    EXPECT_EQ(SparseSymmetricMatrix<float>::Solve(m, b, 200, x, 1e-12, false), 0);
    for (int i = 0; i < n; ++i)
    {
      EXPECT_NEAR(x[i], start[i], 1e-10);
    }
  }
}

TEST_F(PoissonSolver, IterationLimitAndZeroRightHandSide)
{
  const Dense a = randomSpd(30, 3);
  SparseSymmetricMatrix<float> m;
  storeHalf(a, m);
  std::vector<double> b(30, 1.0);
  std::vector<double> x;
  // Three iterations are not enough here, so the count returned is the limit itself.
  EXPECT_EQ(SparseSymmetricMatrix<float>::Solve(m, b, 3, x, 1e-12, true), 3);

  std::vector<double> zero(30, 0.0);
  x.assign(30, 5.0);
  // With a zero right-hand side nothing is iterated, even though x starts at 5.
  EXPECT_EQ(SparseSymmetricMatrix<float>::Solve(m, zero, 100, x, 1e-6, false), 0);
  EXPECT_EQ(x, zero) << "a zero right-hand side gives a zero solution";
}

TEST_F(PoissonSolver, RowsFromTheAllocatorAreReleasedByRollingBack)
{
  SparseMatrix<float>::SetAllocator(8);
  SparseSymmetricMatrix<float> m;
  m.Resize(3);
  m.SetRowSize(0, 5);
  m.SetRowSize(1, 5);
  m.SetRowSize(2, 3);
  // Blocks hold 8 entries. Row 1's 5 entries do not fit the 3 left after row 0, so they open a
  // second block, and row 2's 3 entries fill that block.
  EXPECT_EQ(SparseMatrix<float>::EntryAllocator.blockCount(), 2);
  EXPECT_EQ(m.m_ppElements[2], m.m_ppElements[1] + 5) << "rows fill the block in turn";
  m.m_ppElements[0][0].N = 2;
  MatrixEntry<float>* first = m.m_ppElements[0];
  // Rolling back keeps both blocks but hands their entries out again from the start, so the new
  // row reuses row 0's address with N reset to -1.
  SparseMatrix<float>::EntryAllocator.rollBack();
  m.Resize(1);
  m.SetRowSize(0, 4);
  EXPECT_EQ(m.m_ppElements[0], first);
  EXPECT_EQ(m.m_ppElements[0][0].N, -1);
  EXPECT_EQ(SparseMatrix<float>::EntryAllocator.blockCount(), 2);
  ::testing::internal::CaptureStderr();
  // A row of 9 entries cannot fit in a block of 8, so it throws and writes the message to stderr.
  EXPECT_THROW(m.SetRowSize(0, 9), std::bad_alloc) << "a row larger than a block";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
    "Allocator Error, elements bigger than block-size: 9>8\n");
}
