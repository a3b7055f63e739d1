// The frame on the screen: the 320 x 200 canvas the intro draws into is
// shown in the largest 4:3 box of the window, measured in device pixels
// (devicePixelRatio honoured), with sharp-bilinear scaling: first enlarged
// by whole multiples with nearest-neighbour, so that every source pixel
// becomes the same block, then smoothed to the box, so that the step left
// over is spread evenly instead of making some rows a device pixel taller.
export function createView(source, view) {
  const work = document.createElement('canvas');
  const workContext = work.getContext('2d', { alpha: false });
  const viewContext = view.getContext('2d', { alpha: false });
  const layout = { width: 0, height: 0 };

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(window.innerWidth * ratio);
    const height = Math.round(window.innerHeight * ratio);
    // The 4:3 box in whole device pixels.
    let boxWidth = Math.min(width, Math.floor(height * 4 / 3));
    let boxHeight = Math.min(height, Math.round(boxWidth * 3 / 4));
    boxWidth = Math.max(boxWidth, 1);
    boxHeight = Math.max(boxHeight, 1);
    if (view.width !== boxWidth || view.height !== boxHeight) {
      view.width = boxWidth;
      view.height = boxHeight;
    }
    // Placed on whole device pixels, so that its pixels are the screen's.
    Object.assign(view.style, {
      width: `${boxWidth / ratio}px`,
      height: `${boxHeight / ratio}px`,
      left: `${Math.floor((width - boxWidth) / 2) / ratio}px`,
      top: `${Math.floor((height - boxHeight) / 2) / ratio}px`,
    });
    const across = Math.max(1, Math.floor(boxWidth / source.width));
    const down = Math.max(1, Math.floor(boxHeight / source.height));
    if (work.width !== source.width * across || work.height !== source.height * down) {
      work.width = source.width * across;
      work.height = source.height * down;
    }
    layout.width = boxWidth;
    layout.height = boxHeight;
    paint();
  }

  function paint() {
    workContext.imageSmoothingEnabled = false;
    workContext.drawImage(source, 0, 0, work.width, work.height);
    viewContext.imageSmoothingEnabled = true;
    viewContext.imageSmoothingQuality = 'low'; // bilinear
    viewContext.drawImage(work, 0, 0, view.width, view.height);
  }

  // A change of devicePixelRatio (zoom, a move to another screen) fires no
  // resize of its own everywhere: a media query for the current ratio does.
  function watchRatio() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      fit();
      watchRatio();
    }, { once: true });
  }

  window.addEventListener('resize', fit);
  watchRatio();
  fit();
  return { paint, fit, layout };
}
