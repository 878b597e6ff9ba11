// Light i of type kind (1 point, 2 spot, 3 directional) at the view-space
// point p with the unit normal n: its ambient (already times the material's),
// its diffuse colour times N.L and its specular colour times the highlight,
// each with the distance attenuation and the cone factor. Beyond the range
// a point or spot light gives nothing; attenuations summing to 0 or less
// leave the light unattenuated.
vec3 Unit(vec3 v) {
    float l = length(v);
    return l > 0.0 ? v / l : v;
}
// The same light as three factors, for programs that weigh the light's
// colours themselves: N.L times a, the highlight times a, and a, with a the
// attenuation times the cone factor.
vec3 LightFactors(int i, int kind, vec3 p, vec3 n, float power) {
    int r = i * VD_CB_LIGHT_STRIDE;
    vec4 pos = cm[r + VD_CB_LIGHT_POSITION];
    vec4 dir = cm[r + VD_CB_LIGHT_DIRECTION];
    vec3 l;
    float att = 1.0;
    if (kind == 3) {
        l = -Unit(dir.xyz);
    } else {
        vec3 v = pos.xyz - p;
        float d2 = dot(v, v);
        float dist = sqrt(d2);
        l = dist > 0.0 ? v / dist : n;
        vec3 a = cm[r + VD_CB_LIGHT_ATTENUATION].xyz;
        float den = a.x + a.y * dist + a.z * d2;
        att = d2 > pos.w ? 0.0 : den > 0.0 ? 1.0 / den : 1.0;
        if (kind == 2) {
            // The cone: full inside theta, none outside phi, the falloff power
            // between (the specular register's w is 100000 when the two
            // angles are equal).
            float t = clamp((dot(Unit(dir.xyz), -l) - cm[r + VD_CB_LIGHT_DIFFUSE].w) * cm[r + VD_CB_LIGHT_SPECULAR].w,
                            0.0, 1.0);
            att *= t > 0.0 ? pow(t, dir.w) : 0.0;
        }
    }
    float nl = max(dot(n, l), 0.0);
    float nh = max(dot(n, Unit(l + Unit(-p))), 0.0);
    return vec3(nl * att, nl > 0.0 && nh > 0.0 ? pow(nh, power) * att : 0.0, att);
}
void LightTerms(int i, int kind, vec3 p, vec3 n, float power, out vec3 amb, out vec3 dif, out vec3 spe) {
    int r = i * VD_CB_LIGHT_STRIDE;
    vec3 f = LightFactors(i, kind, p, n, power);
    amb = cm[r + VD_CB_LIGHT_AMBIENT].rgb * f.z;
    dif = cm[r + VD_CB_LIGHT_DIFFUSE].rgb * f.x;
    spe = cm[r + VD_CB_LIGHT_SPECULAR].rgb * f.y;
}
