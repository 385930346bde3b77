// The fallback index.html is this page's shell as well as every unknown path's, so it is not
// prerendered: a prerendered "/" would take the fallback's file name.
export const prerender = false;
