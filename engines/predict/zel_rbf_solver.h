// engines/predict/zel_rbf_solver.h
// Solvers of the symmetric systems A x = b that the RBF training builds (the
// normal equations of the centres' weights). The matrix is n row pointers to
// n doubles each and is worked on in place; n is bounded by the training's
// maxNumberOfCentres.
//
// zelRBFSolve tries Cholesky on the upper triangle (j >= i) and writes L
// below the diagonal, so on success the upper triangle and the diagonal
// still hold A. When A is not positive definite it restores the lower
// triangle from the upper one, warns 3223 and solves by LU (zelRBFSolveLU).
//
// zelRBFSolveLU: Crout's LU with implicit scaling and partial pivoting (the
// last row wins a tie). A row of zeros gives 3224, a zero pivot 3225, both
// -3, with b and x untouched and A partly decomposed; on success the
// solution is written into both b and x.
//
// Training code: single-threaded by contract; nothing is shared between
// calls.
#ifndef ZEL_RBF_SOLVER_H
#define ZEL_RBF_SOLVER_H

// 0, else the status of zelRBFSolveLU.
[[nodiscard]] short zelRBFSolve(double** rows, int n, double* b, double* x);
// 0, or -3 for a singular matrix.
[[nodiscard]] short zelRBFSolveLU(double** rows, int n, double* b, double* x);
// A[j][i] = A[i][j] for every i < j.
void zelRBFSymmetrize(double** rows, int n);

// The weights of the normal equations A w = b (upper triangle of A filled):
// a row whose diagonal and elements right of it all stay at or below 0.001
// of the triangle's largest element is dropped and its weight is 0; the
// system of the other rows is solved. 0, or the solver's status after 3213.
[[nodiscard]] short zelRBFSolveWeights(double** rows, int n, double* b, double* weights);

#endif
