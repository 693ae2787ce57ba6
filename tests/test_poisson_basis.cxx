// Polynomials, piecewise polynomials, the quadratic B-spline and the basis
// tables of the reconstruction, checked against hand-computed values and
// closed-form B-splines integrated numerically.

#include "BinaryNode.h"
#include "FunctionData.h"
#include "PPolynomial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace poisson;

namespace
{
// Checks the polynomial algebra behind the Poisson reconstruction against hand-worked values, then
// the basis tables built from the quadratic B-spline against closed forms integrated by the
// midpoint rule. Polynomial coefficients are stored lowest degree first, PPolynomial sums the
// pieces whose start lies strictly below x, and BinaryNode maps a node index to depth, offset,
// centre and width. Each FunctionData test calls set with a depth and base function before
// setDotTables or setValueTables, whose tables are indexed by SymmetricIndex or by sample times
// res plus node. basis and basisDerivative rebuild each node's function independently of
// FunctionData for comparison.
Polynomial<2> quadratic(double a0, double a1, double a2)
{
  Polynomial<2> p;
  p.coefficients[0] = a0;
  p.coefficients[1] = a1;
  p.coefficients[2] = a2;
  return p;
}

void expectCoefficients(const Polynomial<2>& p, double a0, double a1, double a2)
{
  EXPECT_NEAR(p.coefficients[0], a0, 1e-12);
  EXPECT_NEAR(p.coefficients[1], a1, 1e-12);
  EXPECT_NEAR(p.coefficients[2], a2, 1e-12);
}

// The quadratic B-spline in closed form, scaled to value 1 at 0, and its derivative.
double spline(double t)
{
  const double a = std::fabs(t);
  // 0.75 - t² on |t| <= 0.5, 0.5 (1.5 - |t|)² up to 1.5, zero beyond; dividing by 0.75 gives
  // spline(0) = 1 and, for example, spline(1) = 0.125 / 0.75 = 1/6.
  const double value = a <= 0.5 ? 0.75 - a * a : (a < 1.5 ? 0.5 * (1.5 - a) * (1.5 - a) : 0.0);
  return value / 0.75;
}

double splineDerivative(double t)
{
  const double a = std::fabs(t);
  const double slope = a <= 0.5 ? -2 * a : (a < 1.5 ? -(1.5 - a) : 0.0);
  // slope is taken with respect to |t|, and the sign of t flips it back, so splineDerivative(1) =
  // -0.5 / 0.75 and splineDerivative(-1) = +0.5 / 0.75.
  return (t < 0 ? -slope : slope) / 0.75;
}

// Basis function i of the binary tree, and its derivative, in closed form.
double basis(int i, double x)
{
  double c;
  double w;
  // Node 4, for example, has centre 0.375 and width 0.25, so its function is the unit-height
  // spline stretched by 0.25 and peaking at x = 0.375.
  BinaryNode::CenterAndWidth(i, c, w);
  return spline((x - c) / w);
}

double basisDerivative(int i, double x)
{
  double c;
  double w;
  BinaryNode::CenterAndWidth(i, c, w);
  // Chain rule: the argument is divided by w, so the derivative is divided by w too.
  return splineDerivative((x - c) / w) / w;
}

// Midpoint rule on [a, b]; the integrands are piecewise polynomials of low degree.
double integrate(const std::function<double(double)>& f, double a, double b, int steps = 20000)
{
  // With the default 20000 steps over [-2, 3], h = 0.00025.
  const double h = (b - a) / steps;
  double sum = 0;
  for (int k = 0; k < steps; ++k)
  {
    sum += f(a + (k + 0.5) * h);
  }
  return sum * h;
}
}

TEST(PoissonPolynomial, AlgebraMatchesHandComputedValues)
{
  // p(x) = 1 + 2x + 3x², so p(2) = 1 + 4 + 12 = 17 and its integral over [0, 1] is 1 + 1 + 1 = 3.
  const Polynomial<2> p = quadratic(1, 2, 3);
  EXPECT_DOUBLE_EQ(p(2), 17);
  EXPECT_DOUBLE_EQ(p.integral(0, 1), 3);
  const Polynomial<1> dp = p.derivative();
  EXPECT_DOUBLE_EQ(dp.coefficients[0], 2);
  EXPECT_DOUBLE_EQ(dp.coefficients[1], 6);
  // scale(2) gives p(x / 2) = 1 + x + 0.75x² and shift(1) gives p(x - 1) = 2 - 4x + 3x².
  expectCoefficients(p.scale(2), 1, 1, 0.75);
  expectCoefficients(p.shift(1), 2, -4, 3);
  Polynomial<1> a;
  a.coefficients[0] = 1;
  a.coefficients[1] = 1;
  Polynomial<1> b;
  b.coefficients[0] = 1;
  b.coefficients[1] = -1;
  expectCoefficients(a * b, 1, 0, -1);
  const Polynomial<3> widened(p);
  EXPECT_DOUBLE_EQ(widened.coefficients[3], 0);
  EXPECT_DOUBLE_EQ(widened(2), 17);
}

TEST(PoissonPolynomial, PiecesWithEqualStartsMergeAndCountOnlyStrictlyBelow)
{
  Polynomial<1> x;
  x.coefficients[1] = 1;
  Polynomial<1> one;
  one.coefficients[0] = 1;
  Polynomial<1> two;
  two.coefficients[0] = 2;
  PPolynomial<1> f;
  // The two pieces starting at 1 add up to x + 2, leaving starts 0 and 1; f(2) = 1 + (2 + 2) = 5.
  f.set({ { 1, x }, { 0, one }, { 1, two } });
  ASSERT_EQ(f.polys.size(), 2u);
  EXPECT_DOUBLE_EQ(f.polys[0].start, 0);
  EXPECT_DOUBLE_EQ(f.polys[1].start, 1);
  EXPECT_DOUBLE_EQ(f(0), 0) << "a piece counts only strictly after its start";
  EXPECT_DOUBLE_EQ(f(0.5), 1);
  EXPECT_DOUBLE_EQ(f(1), 1);
  EXPECT_DOUBLE_EQ(f(2), 5);
  // 1 on [0, 1], 3 + x beyond: integral over [0, 2] is 1 + 3 + 1.5.
  EXPECT_DOUBLE_EQ(f.integral(0, 2), 5.5);
  EXPECT_DOUBLE_EQ(f.integral(2, 0), -5.5);
  EXPECT_DOUBLE_EQ((f * 2.0)(2), 10);
  EXPECT_DOUBLE_EQ((f / 2.0)(2), 2.5);
}

TEST(PoissonPolynomial, BoxAveragesToTentAndSquaresToItself)
{
  Polynomial<0> one;
  one.coefficients[0] = 1;
  PPolynomial<0> box;
  // +1 from -0.5 and -1 from 0.5 make a unit box on (-0.5, 0.5]; averaging over half-width 0.5
  // gives a tent of height 1 on [-1, 1], for example 0.75 at 0.25.
  box.set({ { -0.5, one }, { 0.5, -one } });
  const PPolynomial<1> tent = box.movingAverage(0.5);
  struct Case
  {
    double x;
    double value;
  };
  for (Case c : { Case{ -1.5, 0 }, Case{ -1, 0 }, Case{ -0.5, 0.5 }, Case{ 0, 1 },
         Case{ 0.25, 0.75 }, Case{ 1, 0 }, Case{ 2, 0 } })
  {
    EXPECT_NEAR(tent(c.x), c.value, 1e-12) << c.x;
  }
  const PPolynomial<0> square = box * box;
  EXPECT_DOUBLE_EQ(square(0), 1);
  EXPECT_DOUBLE_EQ(square(0.75), 0);
  EXPECT_DOUBLE_EQ(square.integral(-2, 2), 1);
}

TEST(PoissonPolynomial, QuadraticBSplineHasItsValuesSupportAndIntegral)
{
  const PPolynomial<2> F = QuadraticBSpline();
  // The spline peaks at 0.75 and has unit area, hence the division by 0.75 before comparing with
  // spline.
  EXPECT_DOUBLE_EQ(F.polys.front().start, -1.5);
  EXPECT_DOUBLE_EQ(F.polys.back().start, 1.5);
  EXPECT_DOUBLE_EQ(F(0), 0.75);
  EXPECT_NEAR(F.integral(-1.5, 1.5), 1, 1e-12);
  for (double t = -2; t <= 2; t += 0.125)
  {
    EXPECT_NEAR(F(t) / 0.75, spline(t), 1e-12) << t;
    EXPECT_NEAR(F.derivative()(t) / 0.75, splineDerivative(t), 1e-12) << t;
  }
  // Scaled by 2 and moved to 1: value at the centre, support [-2, 4].
  const PPolynomial<2> moved = F.scale(2).shift(1);
  EXPECT_DOUBLE_EQ(moved(1), 0.75);
  // Scaling and shifting keep the height: moved(x) = F((x - 1) / 2), so moved(3) = F(1).
  EXPECT_NEAR(moved(3), F(1), 1e-12);
  EXPECT_DOUBLE_EQ(moved.polys.front().start, -2);
  EXPECT_DOUBLE_EQ(moved.polys.back().start, 4);
  // The moving average is the mean over [x - r, x + r].
  const PPolynomial<3> averaged = F.movingAverage(0.3);
  for (double t : { -1.7, -0.4, 0.0, 0.9, 1.6 })
  {
    EXPECT_NEAR(averaged(t), F.integral(t - 0.3, t + 0.3) / 0.6, 1e-12) << t;
  }
}

TEST(PoissonBinaryNode, IndexDepthCentreAndSymmetricIndex)
{
  // Depth 2 begins at index 3, so offset 1 is index 4, with centre (1 + 0.5) / 4 and width 1/4.
  EXPECT_EQ(BinaryNode::Index(2, 1), 4);
  int depth;
  int offset;
  BinaryNode::DepthAndOffset(4, depth, offset);
  EXPECT_EQ(depth, 2);
  EXPECT_EQ(offset, 1);
  BinaryNode::DepthAndOffset(0, depth, offset);
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(offset, 0);
  double center;
  double width;
  BinaryNode::CenterAndWidth(4, center, width);
  EXPECT_DOUBLE_EQ(center, 0.375);
  EXPECT_DOUBLE_EQ(width, 0.25);
  // 511 = 2^9 - 1 nodes up to depth 8 and 513 = 2^9 + 1 corners at depth 9.
  EXPECT_EQ(BinaryNode::CumulativeCenterCount(0), 1);
  EXPECT_EQ(BinaryNode::CumulativeCenterCount(8), 511);
  EXPECT_EQ(BinaryNode::CornerCount(9), 513);
  bool swapped;
  // The pair is packed with the larger index first as i(i + 1)/2 + j, so (3, 1) gives 6 + 1 = 7
  // and (2, 2) gives 3 + 2 = 5; swapped reports that the arguments arrived smaller first.
  EXPECT_EQ(BinaryNode::SymmetricIndex(1, 3, swapped), 7);
  EXPECT_TRUE(swapped);
  EXPECT_EQ(BinaryNode::SymmetricIndex(3, 1, swapped), 7);
  EXPECT_FALSE(swapped);
  EXPECT_EQ(BinaryNode::SymmetricIndex(2, 2, swapped), 5);
  EXPECT_FALSE(swapped);
}

TEST(PoissonFunctionData, DepthZeroTablesHaveOneEntry)
{
  FunctionData<2, float> data;
  // At depth 0 there is one node (res = 1) and three sample positions (res2 = 3), so each value
  // table holds 3 × 1 entries.
  data.set(0, QuadraticBSpline(), 0, 1);
  EXPECT_EQ(data.res, 1);
  EXPECT_EQ(data.res2, 3);
  // Flag 7 builds all three dot tables; clearDotTables(2) later drops only the first-derivative
  // one.
  data.setDotTables(7);
  EXPECT_EQ(data.dotTable.size(), 1u);
  EXPECT_EQ(data.dDotTable.size(), 1u);
  EXPECT_EQ(data.d2DotTable.size(), 1u);
  data.setValueTables(3, 0, 0);
  EXPECT_EQ(data.valueTables.size(), 3u);
  EXPECT_EQ(data.dValueTables.size(), 3u);
  data.clearDotTables(2);
  EXPECT_TRUE(data.dDotTable.empty());
  EXPECT_FALSE(data.dotTable.empty());
}

TEST(PoissonFunctionData, InnerProductsMatchNumericalIntegration)
{
  FunctionData<2, float> data;
  data.set(3, QuadraticBSpline(), 0, 1);
  data.setDotTables(7);
  // Depth 3 gives res = 15 nodes, and the triangular table keeps one entry per unordered pair: 15
  // × 16 / 2 = 120.
  ASSERT_EQ(data.dotTable.size(), 15u * 16u / 2u);
  for (int i = 0; i < data.res; ++i)
  {
    for (int j = 0; j < data.res; ++j)
    {
      bool swapped;
      const int s = BinaryNode::SymmetricIndex(i, j, swapped);
      const double dot = integrate([&](double x) { return basis(i, x) * basis(j, x); }, -2, 3);
      const double dDot =
        integrate([&](double x) { return basisDerivative(i, x) * basis(j, x); }, -2, 3);
      const double d2Dot =
        integrate([&](double x) { return basisDerivative(i, x) * basisDerivative(j, x); }, -2, 3);
      ASSERT_NEAR(data.dotTable[s], dot, 1e-6) << i << " " << j;
      if (std::fabs(dot) < 1e-9)
      {
        EXPECT_EQ(data.dDotTable[s], 0) << "pairs without overlap are not stored";
        continue;
      }
      // Ratios of the pair stored first-index-first; the first-derivative
      // product is antisymmetric.
      const double sign = swapped ? -1 : 1;
      // The expected entry is -dDot / dot for (i, j), negated when the pair was swapped; both
      // tolerances grow with the size of the ratio.
      EXPECT_NEAR(sign * data.dDotTable[s], -dDot / dot, 1e-4 * (1 + std::fabs(dDot / dot)))
        << i << " " << j;
      EXPECT_NEAR(data.d2DotTable[s], d2Dot / dot, 1e-4 * (1 + std::fabs(d2Dot / dot)))
        << i << " " << j;
    }
  }
}

TEST(PoissonFunctionData, ValueTablesFollowTheSmoothingChoices)
{
  FunctionData<2, float> data;
  const int depth = 3;
  data.set(depth, QuadraticBSpline(), 0, 1);
  // 1 / 2^3 = 0.125 is the width of a depth-3 node, used as the half-width of the centred
  // difference the smoothed derivative table is compared with.
  const double normalSmooth = 1.0 / (1 << depth);
  struct Case
  {
    double valueSmooth;
    double normalSmooth;
  };
  for (Case c : { Case{ 0, 0 }, Case{ 0, normalSmooth }, Case{ 0.05, normalSmooth } })
  {
    data.setValueTables(3, c.valueSmooth, c.normalSmooth);
    for (int j = 0; j < data.res2; ++j)
    {
      // Samples are spread evenly over [0, 1], both ends included, and row j of each table holds
      // all res node values at that sample.
      const double x = double(j) / (data.res2 - 1);
      for (int i = 0; i < data.res; ++i)
      {
        // No smoothing: the function itself; smoothing r: the mean over [x - r, x + r].
        const double value = c.valueSmooth > 0
          ? integrate([&](double t) { return basis(i, t); }, x - c.valueSmooth,
              x + c.valueSmooth, 2000) / (2 * c.valueSmooth)
          : basis(i, x);
        // The centred difference over ±normalSmooth equals the derivative of the mean over that
        // interval.
        const double derivative = c.normalSmooth > 0
          ? (basis(i, x + c.normalSmooth) - basis(i, x - c.normalSmooth)) / (2 * c.normalSmooth)
          : basisDerivative(i, x);
        ASSERT_NEAR(data.valueTables[j * data.res + i], value, 1e-5) << i << " at " << x;
        ASSERT_NEAR(data.dValueTables[j * data.res + i], derivative, 1e-3) << i << " at " << x;
      }
    }
  }
  data.clearValueTables();
  EXPECT_TRUE(data.valueTables.empty());
  EXPECT_TRUE(data.dValueTables.empty());
}

TEST(PoissonFunctionData, NormalisationsAndPlainProducts)
{
  const PPolynomial<2> F = QuadraticBSpline();
  FunctionData<2, float> data;
  // At depth 1 only the rescaled base function is checked: unit area for NORMALIZE_INTEGRAL, unit
  // square integral for NORMALIZE_L2.
  data.set(1, F, FunctionData<2, float>::NORMALIZE_INTEGRAL, 0);
  EXPECT_NEAR(data.baseFunction.integral(-1.5, 1.5), 1, 1e-12);
  data.set(1, F, FunctionData<2, float>::NORMALIZE_L2, 0);
  EXPECT_NEAR((data.baseFunction * data.baseFunction).integral(-1.5, 1.5), 1, 1e-12);

  // Without dot ratios the derivative tables hold the products themselves.
  data.set(2, F, FunctionData<2, float>::NORMALIZE_VALUE, 0);
  // NORMALIZE_VALUE gives the base spline height 1 at its centre, as basis has, so table entries
  // can be compared directly with integrals of basis.
  data.setDotTables(7);
  bool swapped;
  // Node 4 comes first, so no swap occurs and the stored derivative entry is compared with ∫ φ4'
  // φ1 unchanged in sign.
  const int s = BinaryNode::SymmetricIndex(4, 1, swapped);
  EXPECT_NEAR(data.dotTable[s],
    integrate([](double x) { return basis(4, x) * basis(1, x); }, -2, 3), 1e-6);
  EXPECT_NEAR(data.dDotTable[s],
    integrate([](double x) { return basisDerivative(4, x) * basis(1, x); }, -2, 3), 1e-5);
  EXPECT_NEAR(data.d2DotTable[s],
    integrate([](double x) { return basisDerivative(4, x) * basisDerivative(1, x); }, -2, 3),
    1e-4);
}
