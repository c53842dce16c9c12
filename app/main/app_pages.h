#pragma once

class PageRoutes;

// Fills the table of pages one feature opens in another: which class answers each route.
void installAppPages(PageRoutes& pages);
