// Everything renders in the web view; prerendering only writes one HTML shell per route.
export const ssr = false;
export const prerender = true;
