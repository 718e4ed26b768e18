// The npm peer of the benchmark: sitemapper 4.1.6 on the sitemap index (it
// reads no robots.txt). Prints the number of addresses and of errors.
// Run from the folder sitemapper is installed in: node sitemapper_walker.cjs URL
const Sitemapper = require('sitemapper').default;

new Sitemapper({ url: process.argv[2], timeout: 600000, concurrency: 4 })
  .fetch()
  .then(({ sites, errors }) => console.log(sites.length, errors.length));
