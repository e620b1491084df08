#pragma once
// A layer whose permittivity is a diagonal tensor in the stack's axes: x
// normal to the layers, z the propagation direction, y in the plane of the
// layers. The principal indices are n_i = sqrt(eps_i).
//
// TE (Ey, Hx, Hz) sees eps_y alone. TM (Hy, Ex, Ez) follows from
//     Ex = beta Hy / (omega eps0 eps_x),  Ez = i Hy' / (omega eps0 eps_z),
//     -(Hy' / eps_z)' + (beta^2 / eps_x) Hy = k0^2 Hy,
// so Hy and Hy'/eps_z continue at interfaces and in a layer
//     kx^2 = (eps_z / eps_x) (eps_x k0^2 - beta^2):
// the field oscillates for beta below k0*n_x and decays above it.
namespace ondulo {

struct DiagonalLayer {
    // Four numbers always: a brace list of two, an (n, d) layer, is no
    // DiagonalLayer.
    DiagonalLayer(double nx_, double ny_, double nz_, double d_)
        : nx(nx_), ny(ny_), nz(nz_), d(d_) {}

    double nx;  // index for a field along the normal
    double ny;  // index for a field in the plane, across the propagation
    double nz;  // index for a field along the propagation
    double d;   // thickness, in units of 1/omega
};

}  // namespace ondulo
